// CTP connection, authentication, login and settlement records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Outcome of a request: ErrorID 0 is success.
#define CThostFtdcRspInfoField_FIELDS(X) \
  X(int, ErrorID)                        \
  X(std::string, ErrorMsg)
VELMORA_CTP_RECORD(CThostFtdcRspInfoField, CThostFtdcRspInfoField_FIELDS);

// Client authentication before login.
#define CThostFtdcReqAuthenticateField_FIELDS(X) \
  X(std::string, AppID)                          \
  X(std::string, AuthCode)                       \
  X(std::string, BrokerID)                       \
  X(std::string, UserID)                         \
  X(std::string, UserProductInfo)
VELMORA_CTP_RECORD(CThostFtdcReqAuthenticateField, CThostFtdcReqAuthenticateField_FIELDS);

// Answer to the client authentication.
#define CThostFtdcRspAuthenticateField_FIELDS(X) \
  X(std::string, AppID)                          \
  X(char, AppType)                               \
  X(std::string, BrokerID)                       \
  X(std::string, UserID)                         \
  X(std::string, UserProductInfo)
VELMORA_CTP_RECORD(CThostFtdcRspAuthenticateField, CThostFtdcRspAuthenticateField_FIELDS);

// Login of a user on a trading or market-data front.
#define CThostFtdcReqUserLoginField_FIELDS(X) \
  X(std::string, BrokerID)                    \
  X(std::string, ClientIPAddress)             \
  X(int, ClientIPPort)                        \
  X(std::string, InterfaceProductInfo)        \
  X(std::string, LoginRemark)                 \
  X(std::string, MacAddress)                  \
  X(std::string, OneTimePassword)             \
  X(std::string, Password)                    \
  X(std::string, ProtocolInfo)                \
  X(std::string, TradingDay)                  \
  X(std::string, UserID)                      \
  X(std::string, UserProductInfo)
VELMORA_CTP_RECORD(CThostFtdcReqUserLoginField, CThostFtdcReqUserLoginField_FIELDS);

// Answer to a login: the session's front and session ids, trading day and the largest order
// reference used today.
#define CThostFtdcRspUserLoginField_FIELDS(X) \
  X(std::string, BrokerID)                    \
  X(std::string, CZCETime)                    \
  X(std::string, DCETime)                     \
  X(std::string, FFEXTime)                    \
  X(int, FrontID)                             \
  X(std::string, GFEXTime)                    \
  X(std::string, INETime)                     \
  X(std::string, LoginTime)                   \
  X(std::string, MaxOrderRef)                 \
  X(std::string, SHFETime)                    \
  X(int, SessionID)                           \
  X(std::string, SysVersion)                  \
  X(std::string, SystemName)                  \
  X(std::string, TradingDay)                  \
  X(std::string, UserID)
VELMORA_CTP_RECORD(CThostFtdcRspUserLoginField, CThostFtdcRspUserLoginField_FIELDS);

// Limits of the connected front: packets and queries per second.
#define CThostFtdcFrontInfoField_FIELDS(X) \
  X(int, FTDPkgFreq)                       \
  X(std::string, FrontAddr)                \
  X(int, QryFreq)
VELMORA_CTP_RECORD(CThostFtdcFrontInfoField, CThostFtdcFrontInfoField_FIELDS);

// Query of the settlement statement.
#define CThostFtdcQrySettlementInfoField_FIELDS(X) \
  X(std::string, AccountID)                        \
  X(std::string, BrokerID)                         \
  X(std::string, CurrencyID)                       \
  X(std::string, InvestorID)                       \
  X(std::string, TradingDay)
VELMORA_CTP_RECORD(CThostFtdcQrySettlementInfoField, CThostFtdcQrySettlementInfoField_FIELDS);

// One piece of the settlement statement.
#define CThostFtdcSettlementInfoField_FIELDS(X) \
  X(std::string, AccountID)                     \
  X(std::string, BrokerID)                      \
  X(std::string, Content)                       \
  X(std::string, CurrencyID)                    \
  X(std::string, InvestorID)                    \
  X(int, SequenceNo)                            \
  X(int, SettlementID)                          \
  X(std::string, TradingDay)
VELMORA_CTP_RECORD(CThostFtdcSettlementInfoField, CThostFtdcSettlementInfoField_FIELDS);

// Confirmation of the settlement statement.
#define CThostFtdcSettlementInfoConfirmField_FIELDS(X) \
  X(std::string, AccountID)                            \
  X(std::string, BrokerID)                             \
  X(std::string, ConfirmDate)                          \
  X(std::string, ConfirmTime)                          \
  X(std::string, CurrencyID)                           \
  X(std::string, InvestorID)                           \
  X(int, SettlementID)
VELMORA_CTP_RECORD(CThostFtdcSettlementInfoConfirmField,
                   CThostFtdcSettlementInfoConfirmField_FIELDS);

// One instrument of a market-data subscription.
#define CThostFtdcSpecificInstrumentField_FIELDS(X) \
  X(std::string, InstrumentID)
VELMORA_CTP_RECORD(CThostFtdcSpecificInstrumentField, CThostFtdcSpecificInstrumentField_FIELDS);

}  // namespace velmora::ctp
