// CTP connection, authentication, login and settlement records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Outcome of a request: ErrorID 0 is success.
struct CThostFtdcRspInfoField {
  int ErrorID = 0;
  std::string ErrorMsg;
  static constexpr auto fields = std::make_tuple(
      core::field("ErrorID", &CThostFtdcRspInfoField::ErrorID),
      core::field("ErrorMsg", &CThostFtdcRspInfoField::ErrorMsg));
};
static_assert(fields_ascending<CThostFtdcRspInfoField>());

// Client authentication before login.
struct CThostFtdcReqAuthenticateField {
  std::string AppID;
  std::string AuthCode;
  std::string BrokerID;
  std::string UserID;
  std::string UserProductInfo;
  static constexpr auto fields = std::make_tuple(
      core::field("AppID", &CThostFtdcReqAuthenticateField::AppID),
      core::field("AuthCode", &CThostFtdcReqAuthenticateField::AuthCode),
      core::field("BrokerID", &CThostFtdcReqAuthenticateField::BrokerID),
      core::field("UserID", &CThostFtdcReqAuthenticateField::UserID),
      core::field("UserProductInfo", &CThostFtdcReqAuthenticateField::UserProductInfo));
};
static_assert(fields_ascending<CThostFtdcReqAuthenticateField>());

// Answer to the client authentication.
struct CThostFtdcRspAuthenticateField {
  std::string AppID;
  char AppType = '\0';
  std::string BrokerID;
  std::string UserID;
  std::string UserProductInfo;
  static constexpr auto fields = std::make_tuple(
      core::field("AppID", &CThostFtdcRspAuthenticateField::AppID),
      core::field("AppType", &CThostFtdcRspAuthenticateField::AppType),
      core::field("BrokerID", &CThostFtdcRspAuthenticateField::BrokerID),
      core::field("UserID", &CThostFtdcRspAuthenticateField::UserID),
      core::field("UserProductInfo", &CThostFtdcRspAuthenticateField::UserProductInfo));
};
static_assert(fields_ascending<CThostFtdcRspAuthenticateField>());

// Login of a user on a trading or market-data front.
struct CThostFtdcReqUserLoginField {
  std::string BrokerID;
  std::string ClientIPAddress;
  int ClientIPPort = 0;
  std::string InterfaceProductInfo;
  std::string LoginRemark;
  std::string MacAddress;
  std::string OneTimePassword;
  std::string Password;
  std::string ProtocolInfo;
  std::string TradingDay;
  std::string UserID;
  std::string UserProductInfo;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcReqUserLoginField::BrokerID),
      core::field("ClientIPAddress", &CThostFtdcReqUserLoginField::ClientIPAddress),
      core::field("ClientIPPort", &CThostFtdcReqUserLoginField::ClientIPPort),
      core::field("InterfaceProductInfo", &CThostFtdcReqUserLoginField::InterfaceProductInfo),
      core::field("LoginRemark", &CThostFtdcReqUserLoginField::LoginRemark),
      core::field("MacAddress", &CThostFtdcReqUserLoginField::MacAddress),
      core::field("OneTimePassword", &CThostFtdcReqUserLoginField::OneTimePassword),
      core::field("Password", &CThostFtdcReqUserLoginField::Password),
      core::field("ProtocolInfo", &CThostFtdcReqUserLoginField::ProtocolInfo),
      core::field("TradingDay", &CThostFtdcReqUserLoginField::TradingDay),
      core::field("UserID", &CThostFtdcReqUserLoginField::UserID),
      core::field("UserProductInfo", &CThostFtdcReqUserLoginField::UserProductInfo));
};
static_assert(fields_ascending<CThostFtdcReqUserLoginField>());

// Answer to a login: the session's front and session ids, trading day and the largest order
// reference used today.
struct CThostFtdcRspUserLoginField {
  std::string BrokerID;
  std::string CZCETime;
  std::string DCETime;
  std::string FFEXTime;
  int FrontID = 0;
  std::string GFEXTime;
  std::string INETime;
  std::string LoginTime;
  std::string MaxOrderRef;
  std::string SHFETime;
  int SessionID = 0;
  std::string SysVersion;
  std::string SystemName;
  std::string TradingDay;
  std::string UserID;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcRspUserLoginField::BrokerID),
      core::field("CZCETime", &CThostFtdcRspUserLoginField::CZCETime),
      core::field("DCETime", &CThostFtdcRspUserLoginField::DCETime),
      core::field("FFEXTime", &CThostFtdcRspUserLoginField::FFEXTime),
      core::field("FrontID", &CThostFtdcRspUserLoginField::FrontID),
      core::field("GFEXTime", &CThostFtdcRspUserLoginField::GFEXTime),
      core::field("INETime", &CThostFtdcRspUserLoginField::INETime),
      core::field("LoginTime", &CThostFtdcRspUserLoginField::LoginTime),
      core::field("MaxOrderRef", &CThostFtdcRspUserLoginField::MaxOrderRef),
      core::field("SHFETime", &CThostFtdcRspUserLoginField::SHFETime),
      core::field("SessionID", &CThostFtdcRspUserLoginField::SessionID),
      core::field("SysVersion", &CThostFtdcRspUserLoginField::SysVersion),
      core::field("SystemName", &CThostFtdcRspUserLoginField::SystemName),
      core::field("TradingDay", &CThostFtdcRspUserLoginField::TradingDay),
      core::field("UserID", &CThostFtdcRspUserLoginField::UserID));
};
static_assert(fields_ascending<CThostFtdcRspUserLoginField>());

// Limits of the connected front: packets and queries per second.
struct CThostFtdcFrontInfoField {
  int FTDPkgFreq = 0;
  std::string FrontAddr;
  int QryFreq = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("FTDPkgFreq", &CThostFtdcFrontInfoField::FTDPkgFreq),
      core::field("FrontAddr", &CThostFtdcFrontInfoField::FrontAddr),
      core::field("QryFreq", &CThostFtdcFrontInfoField::QryFreq));
};
static_assert(fields_ascending<CThostFtdcFrontInfoField>());

// Query of the settlement statement.
struct CThostFtdcQrySettlementInfoField {
  std::string AccountID;
  std::string BrokerID;
  std::string CurrencyID;
  std::string InvestorID;
  std::string TradingDay;
  static constexpr auto fields = std::make_tuple(
      core::field("AccountID", &CThostFtdcQrySettlementInfoField::AccountID),
      core::field("BrokerID", &CThostFtdcQrySettlementInfoField::BrokerID),
      core::field("CurrencyID", &CThostFtdcQrySettlementInfoField::CurrencyID),
      core::field("InvestorID", &CThostFtdcQrySettlementInfoField::InvestorID),
      core::field("TradingDay", &CThostFtdcQrySettlementInfoField::TradingDay));
};
static_assert(fields_ascending<CThostFtdcQrySettlementInfoField>());

// One piece of the settlement statement.
struct CThostFtdcSettlementInfoField {
  std::string AccountID;
  std::string BrokerID;
  std::string Content;
  std::string CurrencyID;
  std::string InvestorID;
  int SequenceNo = 0;
  int SettlementID = 0;
  std::string TradingDay;
  static constexpr auto fields = std::make_tuple(
      core::field("AccountID", &CThostFtdcSettlementInfoField::AccountID),
      core::field("BrokerID", &CThostFtdcSettlementInfoField::BrokerID),
      core::field("Content", &CThostFtdcSettlementInfoField::Content),
      core::field("CurrencyID", &CThostFtdcSettlementInfoField::CurrencyID),
      core::field("InvestorID", &CThostFtdcSettlementInfoField::InvestorID),
      core::field("SequenceNo", &CThostFtdcSettlementInfoField::SequenceNo),
      core::field("SettlementID", &CThostFtdcSettlementInfoField::SettlementID),
      core::field("TradingDay", &CThostFtdcSettlementInfoField::TradingDay));
};
static_assert(fields_ascending<CThostFtdcSettlementInfoField>());

// Confirmation of the settlement statement.
struct CThostFtdcSettlementInfoConfirmField {
  std::string AccountID;
  std::string BrokerID;
  std::string ConfirmDate;
  std::string ConfirmTime;
  std::string CurrencyID;
  std::string InvestorID;
  int SettlementID = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("AccountID", &CThostFtdcSettlementInfoConfirmField::AccountID),
      core::field("BrokerID", &CThostFtdcSettlementInfoConfirmField::BrokerID),
      core::field("ConfirmDate", &CThostFtdcSettlementInfoConfirmField::ConfirmDate),
      core::field("ConfirmTime", &CThostFtdcSettlementInfoConfirmField::ConfirmTime),
      core::field("CurrencyID", &CThostFtdcSettlementInfoConfirmField::CurrencyID),
      core::field("InvestorID", &CThostFtdcSettlementInfoConfirmField::InvestorID),
      core::field("SettlementID", &CThostFtdcSettlementInfoConfirmField::SettlementID));
};
static_assert(fields_ascending<CThostFtdcSettlementInfoConfirmField>());

// One instrument of a market-data subscription.
struct CThostFtdcSpecificInstrumentField {
  std::string InstrumentID;
  static constexpr auto fields = std::make_tuple(
      core::field("InstrumentID", &CThostFtdcSpecificInstrumentField::InstrumentID));
};
static_assert(fields_ascending<CThostFtdcSpecificInstrumentField>());

}  // namespace velmora::ctp
