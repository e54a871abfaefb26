// CTP exchange combination records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// A request to combine legs into, or split, an exchange combination.
struct CThostFtdcInputCombActionField {
  std::string BrokerID;
  std::string CombActionRef;
  char CombDirection = '\0';
  char Direction = '\0';
  std::string ExchangeID;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  std::string UserID;
  int Volume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcInputCombActionField::BrokerID),
      core::field("CombActionRef", &CThostFtdcInputCombActionField::CombActionRef),
      core::field("CombDirection", &CThostFtdcInputCombActionField::CombDirection),
      core::field("Direction", &CThostFtdcInputCombActionField::Direction),
      core::field("ExchangeID", &CThostFtdcInputCombActionField::ExchangeID),
      core::field("HedgeFlag", &CThostFtdcInputCombActionField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcInputCombActionField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInputCombActionField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInputCombActionField::InvestorID),
      core::field("UserID", &CThostFtdcInputCombActionField::UserID),
      core::field("Volume", &CThostFtdcInputCombActionField::Volume));
};
static_assert(fields_ascending<CThostFtdcInputCombActionField>());

// A combination action as the exchange keeps it.
struct CThostFtdcCombActionField {
  std::string ActionLocalID;
  char ActionStatus = '\0';
  std::string BrokerID;
  std::string ComTradeID;
  std::string CombActionRef;
  char CombDirection = '\0';
  char Direction = '\0';
  std::string ExchangeID;
  int FrontID = 0;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  int NotifySequence = 0;
  int SequenceNo = 0;
  int SessionID = 0;
  int SettlementID = 0;
  std::string StatusMsg;
  std::string TradingDay;
  std::string UserID;
  int Volume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("ActionLocalID", &CThostFtdcCombActionField::ActionLocalID),
      core::field("ActionStatus", &CThostFtdcCombActionField::ActionStatus),
      core::field("BrokerID", &CThostFtdcCombActionField::BrokerID),
      core::field("ComTradeID", &CThostFtdcCombActionField::ComTradeID),
      core::field("CombActionRef", &CThostFtdcCombActionField::CombActionRef),
      core::field("CombDirection", &CThostFtdcCombActionField::CombDirection),
      core::field("Direction", &CThostFtdcCombActionField::Direction),
      core::field("ExchangeID", &CThostFtdcCombActionField::ExchangeID),
      core::field("FrontID", &CThostFtdcCombActionField::FrontID),
      core::field("HedgeFlag", &CThostFtdcCombActionField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcCombActionField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcCombActionField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcCombActionField::InvestorID),
      core::field("NotifySequence", &CThostFtdcCombActionField::NotifySequence),
      core::field("SequenceNo", &CThostFtdcCombActionField::SequenceNo),
      core::field("SessionID", &CThostFtdcCombActionField::SessionID),
      core::field("SettlementID", &CThostFtdcCombActionField::SettlementID),
      core::field("StatusMsg", &CThostFtdcCombActionField::StatusMsg),
      core::field("TradingDay", &CThostFtdcCombActionField::TradingDay),
      core::field("UserID", &CThostFtdcCombActionField::UserID),
      core::field("Volume", &CThostFtdcCombActionField::Volume));
};
static_assert(fields_ascending<CThostFtdcCombActionField>());

// Query of the combinations a leg belongs to.
struct CThostFtdcQryCombLegField {
  std::string LegInstrumentID;
  static constexpr auto fields = std::make_tuple(
      core::field("LegInstrumentID", &CThostFtdcQryCombLegField::LegInstrumentID));
};
static_assert(fields_ascending<CThostFtdcQryCombLegField>());

// One leg of a combination instrument.
struct CThostFtdcCombLegField {
  std::string CombInstrumentID;
  char Direction = '\0';
  int ImplyLevel = 0;
  int LegID = 0;
  std::string LegInstrumentID;
  int LegMultiple = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("CombInstrumentID", &CThostFtdcCombLegField::CombInstrumentID),
      core::field("Direction", &CThostFtdcCombLegField::Direction),
      core::field("ImplyLevel", &CThostFtdcCombLegField::ImplyLevel),
      core::field("LegID", &CThostFtdcCombLegField::LegID),
      core::field("LegInstrumentID", &CThostFtdcCombLegField::LegInstrumentID),
      core::field("LegMultiple", &CThostFtdcCombLegField::LegMultiple));
};
static_assert(fields_ascending<CThostFtdcCombLegField>());

}  // namespace velmora::ctp
