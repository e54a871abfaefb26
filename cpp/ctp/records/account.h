// CTP funds records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Query of the funds.
struct CThostFtdcQryTradingAccountField {
  std::string AccountID;
  char BizType = '\0';
  std::string BrokerID;
  std::string CurrencyID;
  std::string InvestorID;
  static constexpr auto fields = std::make_tuple(
      core::field("AccountID", &CThostFtdcQryTradingAccountField::AccountID),
      core::field("BizType", &CThostFtdcQryTradingAccountField::BizType),
      core::field("BrokerID", &CThostFtdcQryTradingAccountField::BrokerID),
      core::field("CurrencyID", &CThostFtdcQryTradingAccountField::CurrencyID),
      core::field("InvestorID", &CThostFtdcQryTradingAccountField::InvestorID));
};
static_assert(fields_ascending<CThostFtdcQryTradingAccountField>());

// Funds of an account.
struct CThostFtdcTradingAccountField {
  std::string AccountID;
  double Available = 0.0;
  double Balance = 0.0;
  std::string BrokerID;
  double CashIn = 0.0;
  double CloseProfit = 0.0;
  double Commission = 0.0;
  double Credit = 0.0;
  double CurrMargin = 0.0;
  std::string CurrencyID;
  double DeliveryMargin = 0.0;
  double Deposit = 0.0;
  double ExchangeDeliveryMargin = 0.0;
  double ExchangeMargin = 0.0;
  double FrozenCash = 0.0;
  double FrozenCommission = 0.0;
  double FrozenMargin = 0.0;
  double Interest = 0.0;
  double Mortgage = 0.0;
  double PositionProfit = 0.0;
  double PreBalance = 0.0;
  double PreCredit = 0.0;
  double PreDeposit = 0.0;
  double PreMargin = 0.0;
  double PreMortgage = 0.0;
  double Reserve = 0.0;
  int SettlementID = 0;
  std::string TradingDay;
  double Withdraw = 0.0;
  double WithdrawQuota = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("AccountID", &CThostFtdcTradingAccountField::AccountID),
      core::field("Available", &CThostFtdcTradingAccountField::Available),
      core::field("Balance", &CThostFtdcTradingAccountField::Balance),
      core::field("BrokerID", &CThostFtdcTradingAccountField::BrokerID),
      core::field("CashIn", &CThostFtdcTradingAccountField::CashIn),
      core::field("CloseProfit", &CThostFtdcTradingAccountField::CloseProfit),
      core::field("Commission", &CThostFtdcTradingAccountField::Commission),
      core::field("Credit", &CThostFtdcTradingAccountField::Credit),
      core::field("CurrMargin", &CThostFtdcTradingAccountField::CurrMargin),
      core::field("CurrencyID", &CThostFtdcTradingAccountField::CurrencyID),
      core::field("DeliveryMargin", &CThostFtdcTradingAccountField::DeliveryMargin),
      core::field("Deposit", &CThostFtdcTradingAccountField::Deposit),
      core::field("ExchangeDeliveryMargin",
                  &CThostFtdcTradingAccountField::ExchangeDeliveryMargin),
      core::field("ExchangeMargin", &CThostFtdcTradingAccountField::ExchangeMargin),
      core::field("FrozenCash", &CThostFtdcTradingAccountField::FrozenCash),
      core::field("FrozenCommission", &CThostFtdcTradingAccountField::FrozenCommission),
      core::field("FrozenMargin", &CThostFtdcTradingAccountField::FrozenMargin),
      core::field("Interest", &CThostFtdcTradingAccountField::Interest),
      core::field("Mortgage", &CThostFtdcTradingAccountField::Mortgage),
      core::field("PositionProfit", &CThostFtdcTradingAccountField::PositionProfit),
      core::field("PreBalance", &CThostFtdcTradingAccountField::PreBalance),
      core::field("PreCredit", &CThostFtdcTradingAccountField::PreCredit),
      core::field("PreDeposit", &CThostFtdcTradingAccountField::PreDeposit),
      core::field("PreMargin", &CThostFtdcTradingAccountField::PreMargin),
      core::field("PreMortgage", &CThostFtdcTradingAccountField::PreMortgage),
      core::field("Reserve", &CThostFtdcTradingAccountField::Reserve),
      core::field("SettlementID", &CThostFtdcTradingAccountField::SettlementID),
      core::field("TradingDay", &CThostFtdcTradingAccountField::TradingDay),
      core::field("Withdraw", &CThostFtdcTradingAccountField::Withdraw),
      core::field("WithdrawQuota", &CThostFtdcTradingAccountField::WithdrawQuota));
};
static_assert(fields_ascending<CThostFtdcTradingAccountField>());

}  // namespace velmora::ctp
