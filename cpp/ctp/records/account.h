// CTP funds records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Query of the funds.
#define CThostFtdcQryTradingAccountField_FIELDS(X) \
  X(std::string, AccountID)                        \
  X(char, BizType)                                 \
  X(std::string, BrokerID)                         \
  X(std::string, CurrencyID)                       \
  X(std::string, InvestorID)
VELMORA_CTP_RECORD(CThostFtdcQryTradingAccountField, CThostFtdcQryTradingAccountField_FIELDS);

// Funds of an account.
#define CThostFtdcTradingAccountField_FIELDS(X) \
  X(std::string, AccountID)                     \
  X(double, Available)                          \
  X(double, Balance)                            \
  X(std::string, BrokerID)                      \
  X(double, CashIn)                             \
  X(double, CloseProfit)                        \
  X(double, Commission)                         \
  X(double, Credit)                             \
  X(double, CurrMargin)                         \
  X(std::string, CurrencyID)                    \
  X(double, DeliveryMargin)                     \
  X(double, Deposit)                            \
  X(double, ExchangeDeliveryMargin)             \
  X(double, ExchangeMargin)                     \
  X(double, FrozenCash)                         \
  X(double, FrozenCommission)                   \
  X(double, FrozenMargin)                       \
  X(double, Interest)                           \
  X(double, Mortgage)                           \
  X(double, PositionProfit)                     \
  X(double, PreBalance)                         \
  X(double, PreCredit)                          \
  X(double, PreDeposit)                         \
  X(double, PreMargin)                          \
  X(double, PreMortgage)                        \
  X(double, Reserve)                            \
  X(int, SettlementID)                          \
  X(std::string, TradingDay)                    \
  X(double, Withdraw)                           \
  X(double, WithdrawQuota)
VELMORA_CTP_RECORD(CThostFtdcTradingAccountField, CThostFtdcTradingAccountField_FIELDS);

}  // namespace velmora::ctp
