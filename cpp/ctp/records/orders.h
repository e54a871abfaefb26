// CTP order, cancel and trade records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// An order as the client sends it.
struct CThostFtdcInputOrderField {
  std::string BrokerID;
  std::string BusinessUnit;
  std::string ClientID;
  std::string CombHedgeFlag;
  std::string CombOffsetFlag;
  char ContingentCondition = '\0';
  std::string CurrencyID;
  char Direction = '\0';
  std::string ExchangeID;
  char ForceCloseReason = '\0';
  std::string GTDDate;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  int IsAutoSuspend = 0;
  int IsSwapOrder = 0;
  double LimitPrice = 0.0;
  int MinVolume = 0;
  std::string OrderMemo;
  char OrderPriceType = '\0';
  std::string OrderRef;
  int RequestID = 0;
  double StopPrice = 0.0;
  char TimeCondition = '\0';
  int UserForceClose = 0;
  std::string UserID;
  char VolumeCondition = '\0';
  int VolumeTotalOriginal = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcInputOrderField::BrokerID),
      core::field("BusinessUnit", &CThostFtdcInputOrderField::BusinessUnit),
      core::field("ClientID", &CThostFtdcInputOrderField::ClientID),
      core::field("CombHedgeFlag", &CThostFtdcInputOrderField::CombHedgeFlag),
      core::field("CombOffsetFlag", &CThostFtdcInputOrderField::CombOffsetFlag),
      core::field("ContingentCondition", &CThostFtdcInputOrderField::ContingentCondition),
      core::field("CurrencyID", &CThostFtdcInputOrderField::CurrencyID),
      core::field("Direction", &CThostFtdcInputOrderField::Direction),
      core::field("ExchangeID", &CThostFtdcInputOrderField::ExchangeID),
      core::field("ForceCloseReason", &CThostFtdcInputOrderField::ForceCloseReason),
      core::field("GTDDate", &CThostFtdcInputOrderField::GTDDate),
      core::field("InstrumentID", &CThostFtdcInputOrderField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInputOrderField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInputOrderField::InvestorID),
      core::field("IsAutoSuspend", &CThostFtdcInputOrderField::IsAutoSuspend),
      core::field("IsSwapOrder", &CThostFtdcInputOrderField::IsSwapOrder),
      core::field("LimitPrice", &CThostFtdcInputOrderField::LimitPrice),
      core::field("MinVolume", &CThostFtdcInputOrderField::MinVolume),
      core::field("OrderMemo", &CThostFtdcInputOrderField::OrderMemo),
      core::field("OrderPriceType", &CThostFtdcInputOrderField::OrderPriceType),
      core::field("OrderRef", &CThostFtdcInputOrderField::OrderRef),
      core::field("RequestID", &CThostFtdcInputOrderField::RequestID),
      core::field("StopPrice", &CThostFtdcInputOrderField::StopPrice),
      core::field("TimeCondition", &CThostFtdcInputOrderField::TimeCondition),
      core::field("UserForceClose", &CThostFtdcInputOrderField::UserForceClose),
      core::field("UserID", &CThostFtdcInputOrderField::UserID),
      core::field("VolumeCondition", &CThostFtdcInputOrderField::VolumeCondition),
      core::field("VolumeTotalOriginal", &CThostFtdcInputOrderField::VolumeTotalOriginal));
};
static_assert(fields_ascending<CThostFtdcInputOrderField>());

// An order as the exchange keeps it: status, volumes, times.
struct CThostFtdcOrderField {
  std::string ActiveTime;
  std::string ActiveTraderID;
  std::string ActiveUserID;
  std::string BrokerID;
  int BrokerOrderSeq = 0;
  std::string BusinessUnit;
  std::string CancelTime;
  std::string ClearingPartID;
  std::string ClientID;
  std::string CombHedgeFlag;
  std::string CombOffsetFlag;
  char ContingentCondition = '\0';
  char Direction = '\0';
  std::string ExchangeID;
  std::string ExchangeInstID;
  char ForceCloseReason = '\0';
  int FrontID = 0;
  std::string GTDDate;
  std::string InsertDate;
  std::string InsertTime;
  int InstallID = 0;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  int IsAutoSuspend = 0;
  int IsSwapOrder = 0;
  double LimitPrice = 0.0;
  int MinVolume = 0;
  int NotifySequence = 0;
  std::string OrderLocalID;
  std::string OrderMemo;
  char OrderPriceType = '\0';
  std::string OrderRef;
  char OrderSource = '\0';
  char OrderStatus = '\0';
  char OrderSubmitStatus = '\0';
  std::string OrderSysID;
  char OrderType = '\0';
  std::string ParticipantID;
  std::string RelativeOrderSysID;
  int RequestID = 0;
  int SequenceNo = 0;
  int SessionID = 0;
  int SettlementID = 0;
  std::string StatusMsg;
  double StopPrice = 0.0;
  std::string SuspendTime;
  char TimeCondition = '\0';
  std::string TraderID;
  std::string TradingDay;
  std::string UpdateTime;
  int UserForceClose = 0;
  std::string UserID;
  std::string UserProductInfo;
  char VolumeCondition = '\0';
  int VolumeTotal = 0;
  int VolumeTotalOriginal = 0;
  int VolumeTraded = 0;
  int ZCETotalTradedVolume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("ActiveTime", &CThostFtdcOrderField::ActiveTime),
      core::field("ActiveTraderID", &CThostFtdcOrderField::ActiveTraderID),
      core::field("ActiveUserID", &CThostFtdcOrderField::ActiveUserID),
      core::field("BrokerID", &CThostFtdcOrderField::BrokerID),
      core::field("BrokerOrderSeq", &CThostFtdcOrderField::BrokerOrderSeq),
      core::field("BusinessUnit", &CThostFtdcOrderField::BusinessUnit),
      core::field("CancelTime", &CThostFtdcOrderField::CancelTime),
      core::field("ClearingPartID", &CThostFtdcOrderField::ClearingPartID),
      core::field("ClientID", &CThostFtdcOrderField::ClientID),
      core::field("CombHedgeFlag", &CThostFtdcOrderField::CombHedgeFlag),
      core::field("CombOffsetFlag", &CThostFtdcOrderField::CombOffsetFlag),
      core::field("ContingentCondition", &CThostFtdcOrderField::ContingentCondition),
      core::field("Direction", &CThostFtdcOrderField::Direction),
      core::field("ExchangeID", &CThostFtdcOrderField::ExchangeID),
      core::field("ExchangeInstID", &CThostFtdcOrderField::ExchangeInstID),
      core::field("ForceCloseReason", &CThostFtdcOrderField::ForceCloseReason),
      core::field("FrontID", &CThostFtdcOrderField::FrontID),
      core::field("GTDDate", &CThostFtdcOrderField::GTDDate),
      core::field("InsertDate", &CThostFtdcOrderField::InsertDate),
      core::field("InsertTime", &CThostFtdcOrderField::InsertTime),
      core::field("InstallID", &CThostFtdcOrderField::InstallID),
      core::field("InstrumentID", &CThostFtdcOrderField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcOrderField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcOrderField::InvestorID),
      core::field("IsAutoSuspend", &CThostFtdcOrderField::IsAutoSuspend),
      core::field("IsSwapOrder", &CThostFtdcOrderField::IsSwapOrder),
      core::field("LimitPrice", &CThostFtdcOrderField::LimitPrice),
      core::field("MinVolume", &CThostFtdcOrderField::MinVolume),
      core::field("NotifySequence", &CThostFtdcOrderField::NotifySequence),
      core::field("OrderLocalID", &CThostFtdcOrderField::OrderLocalID),
      core::field("OrderMemo", &CThostFtdcOrderField::OrderMemo),
      core::field("OrderPriceType", &CThostFtdcOrderField::OrderPriceType),
      core::field("OrderRef", &CThostFtdcOrderField::OrderRef),
      core::field("OrderSource", &CThostFtdcOrderField::OrderSource),
      core::field("OrderStatus", &CThostFtdcOrderField::OrderStatus),
      core::field("OrderSubmitStatus", &CThostFtdcOrderField::OrderSubmitStatus),
      core::field("OrderSysID", &CThostFtdcOrderField::OrderSysID),
      core::field("OrderType", &CThostFtdcOrderField::OrderType),
      core::field("ParticipantID", &CThostFtdcOrderField::ParticipantID),
      core::field("RelativeOrderSysID", &CThostFtdcOrderField::RelativeOrderSysID),
      core::field("RequestID", &CThostFtdcOrderField::RequestID),
      core::field("SequenceNo", &CThostFtdcOrderField::SequenceNo),
      core::field("SessionID", &CThostFtdcOrderField::SessionID),
      core::field("SettlementID", &CThostFtdcOrderField::SettlementID),
      core::field("StatusMsg", &CThostFtdcOrderField::StatusMsg),
      core::field("StopPrice", &CThostFtdcOrderField::StopPrice),
      core::field("SuspendTime", &CThostFtdcOrderField::SuspendTime),
      core::field("TimeCondition", &CThostFtdcOrderField::TimeCondition),
      core::field("TraderID", &CThostFtdcOrderField::TraderID),
      core::field("TradingDay", &CThostFtdcOrderField::TradingDay),
      core::field("UpdateTime", &CThostFtdcOrderField::UpdateTime),
      core::field("UserForceClose", &CThostFtdcOrderField::UserForceClose),
      core::field("UserID", &CThostFtdcOrderField::UserID),
      core::field("UserProductInfo", &CThostFtdcOrderField::UserProductInfo),
      core::field("VolumeCondition", &CThostFtdcOrderField::VolumeCondition),
      core::field("VolumeTotal", &CThostFtdcOrderField::VolumeTotal),
      core::field("VolumeTotalOriginal", &CThostFtdcOrderField::VolumeTotalOriginal),
      core::field("VolumeTraded", &CThostFtdcOrderField::VolumeTraded),
      core::field("ZCETotalTradedVolume", &CThostFtdcOrderField::ZCETotalTradedVolume));
};
static_assert(fields_ascending<CThostFtdcOrderField>());

// A cancel request as the client sends it.
struct CThostFtdcInputOrderActionField {
  char ActionFlag = '\0';
  std::string BrokerID;
  std::string ExchangeID;
  int FrontID = 0;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  double LimitPrice = 0.0;
  int OrderActionRef = 0;
  std::string OrderMemo;
  std::string OrderRef;
  std::string OrderSysID;
  int RequestID = 0;
  int SessionID = 0;
  std::string UserID;
  int VolumeChange = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("ActionFlag", &CThostFtdcInputOrderActionField::ActionFlag),
      core::field("BrokerID", &CThostFtdcInputOrderActionField::BrokerID),
      core::field("ExchangeID", &CThostFtdcInputOrderActionField::ExchangeID),
      core::field("FrontID", &CThostFtdcInputOrderActionField::FrontID),
      core::field("InstrumentID", &CThostFtdcInputOrderActionField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInputOrderActionField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInputOrderActionField::InvestorID),
      core::field("LimitPrice", &CThostFtdcInputOrderActionField::LimitPrice),
      core::field("OrderActionRef", &CThostFtdcInputOrderActionField::OrderActionRef),
      core::field("OrderMemo", &CThostFtdcInputOrderActionField::OrderMemo),
      core::field("OrderRef", &CThostFtdcInputOrderActionField::OrderRef),
      core::field("OrderSysID", &CThostFtdcInputOrderActionField::OrderSysID),
      core::field("RequestID", &CThostFtdcInputOrderActionField::RequestID),
      core::field("SessionID", &CThostFtdcInputOrderActionField::SessionID),
      core::field("UserID", &CThostFtdcInputOrderActionField::UserID),
      core::field("VolumeChange", &CThostFtdcInputOrderActionField::VolumeChange));
};
static_assert(fields_ascending<CThostFtdcInputOrderActionField>());

// A cancel as the exchange saw it.
struct CThostFtdcOrderActionField {
  std::string ActionDate;
  char ActionFlag = '\0';
  std::string ActionLocalID;
  std::string ActionTime;
  std::string BrokerID;
  std::string BusinessUnit;
  std::string ClientID;
  std::string ExchangeID;
  int FrontID = 0;
  int InstallID = 0;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  double LimitPrice = 0.0;
  int OrderActionRef = 0;
  char OrderActionStatus = '\0';
  std::string OrderLocalID;
  std::string OrderMemo;
  std::string OrderRef;
  std::string OrderSysID;
  std::string ParticipantID;
  int RequestID = 0;
  int SessionID = 0;
  std::string StatusMsg;
  std::string TraderID;
  std::string UserID;
  int VolumeChange = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("ActionDate", &CThostFtdcOrderActionField::ActionDate),
      core::field("ActionFlag", &CThostFtdcOrderActionField::ActionFlag),
      core::field("ActionLocalID", &CThostFtdcOrderActionField::ActionLocalID),
      core::field("ActionTime", &CThostFtdcOrderActionField::ActionTime),
      core::field("BrokerID", &CThostFtdcOrderActionField::BrokerID),
      core::field("BusinessUnit", &CThostFtdcOrderActionField::BusinessUnit),
      core::field("ClientID", &CThostFtdcOrderActionField::ClientID),
      core::field("ExchangeID", &CThostFtdcOrderActionField::ExchangeID),
      core::field("FrontID", &CThostFtdcOrderActionField::FrontID),
      core::field("InstallID", &CThostFtdcOrderActionField::InstallID),
      core::field("InstrumentID", &CThostFtdcOrderActionField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcOrderActionField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcOrderActionField::InvestorID),
      core::field("LimitPrice", &CThostFtdcOrderActionField::LimitPrice),
      core::field("OrderActionRef", &CThostFtdcOrderActionField::OrderActionRef),
      core::field("OrderActionStatus", &CThostFtdcOrderActionField::OrderActionStatus),
      core::field("OrderLocalID", &CThostFtdcOrderActionField::OrderLocalID),
      core::field("OrderMemo", &CThostFtdcOrderActionField::OrderMemo),
      core::field("OrderRef", &CThostFtdcOrderActionField::OrderRef),
      core::field("OrderSysID", &CThostFtdcOrderActionField::OrderSysID),
      core::field("ParticipantID", &CThostFtdcOrderActionField::ParticipantID),
      core::field("RequestID", &CThostFtdcOrderActionField::RequestID),
      core::field("SessionID", &CThostFtdcOrderActionField::SessionID),
      core::field("StatusMsg", &CThostFtdcOrderActionField::StatusMsg),
      core::field("TraderID", &CThostFtdcOrderActionField::TraderID),
      core::field("UserID", &CThostFtdcOrderActionField::UserID),
      core::field("VolumeChange", &CThostFtdcOrderActionField::VolumeChange));
};
static_assert(fields_ascending<CThostFtdcOrderActionField>());

// Query of today's orders.
struct CThostFtdcQryOrderField {
  std::string BrokerID;
  std::string ExchangeID;
  std::string InsertTimeEnd;
  std::string InsertTimeStart;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  std::string OrderSysID;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryOrderField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQryOrderField::ExchangeID),
      core::field("InsertTimeEnd", &CThostFtdcQryOrderField::InsertTimeEnd),
      core::field("InsertTimeStart", &CThostFtdcQryOrderField::InsertTimeStart),
      core::field("InstrumentID", &CThostFtdcQryOrderField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryOrderField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryOrderField::InvestorID),
      core::field("OrderSysID", &CThostFtdcQryOrderField::OrderSysID));
};
static_assert(fields_ascending<CThostFtdcQryOrderField>());

// A fill.
struct CThostFtdcTradeField {
  std::string BrokerID;
  int BrokerOrderSeq = 0;
  std::string BusinessUnit;
  std::string ClearingPartID;
  std::string ClientID;
  char Direction = '\0';
  std::string ExchangeID;
  std::string ExchangeInstID;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  char OffsetFlag = '\0';
  std::string OrderLocalID;
  std::string OrderRef;
  std::string OrderSysID;
  std::string ParticipantID;
  double Price = 0.0;
  char PriceSource = '\0';
  int SequenceNo = 0;
  int SettlementID = 0;
  std::string TradeDate;
  std::string TradeID;
  char TradeSource = '\0';
  std::string TradeTime;
  char TradeType = '\0';
  std::string TraderID;
  std::string TradingDay;
  char TradingRole = '\0';
  std::string UserID;
  int Volume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcTradeField::BrokerID),
      core::field("BrokerOrderSeq", &CThostFtdcTradeField::BrokerOrderSeq),
      core::field("BusinessUnit", &CThostFtdcTradeField::BusinessUnit),
      core::field("ClearingPartID", &CThostFtdcTradeField::ClearingPartID),
      core::field("ClientID", &CThostFtdcTradeField::ClientID),
      core::field("Direction", &CThostFtdcTradeField::Direction),
      core::field("ExchangeID", &CThostFtdcTradeField::ExchangeID),
      core::field("ExchangeInstID", &CThostFtdcTradeField::ExchangeInstID),
      core::field("HedgeFlag", &CThostFtdcTradeField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcTradeField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcTradeField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcTradeField::InvestorID),
      core::field("OffsetFlag", &CThostFtdcTradeField::OffsetFlag),
      core::field("OrderLocalID", &CThostFtdcTradeField::OrderLocalID),
      core::field("OrderRef", &CThostFtdcTradeField::OrderRef),
      core::field("OrderSysID", &CThostFtdcTradeField::OrderSysID),
      core::field("ParticipantID", &CThostFtdcTradeField::ParticipantID),
      core::field("Price", &CThostFtdcTradeField::Price),
      core::field("PriceSource", &CThostFtdcTradeField::PriceSource),
      core::field("SequenceNo", &CThostFtdcTradeField::SequenceNo),
      core::field("SettlementID", &CThostFtdcTradeField::SettlementID),
      core::field("TradeDate", &CThostFtdcTradeField::TradeDate),
      core::field("TradeID", &CThostFtdcTradeField::TradeID),
      core::field("TradeSource", &CThostFtdcTradeField::TradeSource),
      core::field("TradeTime", &CThostFtdcTradeField::TradeTime),
      core::field("TradeType", &CThostFtdcTradeField::TradeType),
      core::field("TraderID", &CThostFtdcTradeField::TraderID),
      core::field("TradingDay", &CThostFtdcTradeField::TradingDay),
      core::field("TradingRole", &CThostFtdcTradeField::TradingRole),
      core::field("UserID", &CThostFtdcTradeField::UserID),
      core::field("Volume", &CThostFtdcTradeField::Volume));
};
static_assert(fields_ascending<CThostFtdcTradeField>());

// Query of today's fills.
struct CThostFtdcQryTradeField {
  std::string BrokerID;
  std::string ExchangeID;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  std::string TradeID;
  std::string TradeTimeEnd;
  std::string TradeTimeStart;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryTradeField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQryTradeField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcQryTradeField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryTradeField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryTradeField::InvestorID),
      core::field("TradeID", &CThostFtdcQryTradeField::TradeID),
      core::field("TradeTimeEnd", &CThostFtdcQryTradeField::TradeTimeEnd),
      core::field("TradeTimeStart", &CThostFtdcQryTradeField::TradeTimeStart));
};
static_assert(fields_ascending<CThostFtdcQryTradeField>());

// An option exercise request.
struct CThostFtdcInputExecOrderField {
  char ActionType = '\0';
  std::string BrokerID;
  char CloseFlag = '\0';
  std::string ExchangeID;
  std::string ExecOrderRef;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  char OffsetFlag = '\0';
  char PositionDirection = '\0';
  int RequestID = 0;
  char ReservePositionFlag = '\0';
  std::string UserID;
  int Volume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("ActionType", &CThostFtdcInputExecOrderField::ActionType),
      core::field("BrokerID", &CThostFtdcInputExecOrderField::BrokerID),
      core::field("CloseFlag", &CThostFtdcInputExecOrderField::CloseFlag),
      core::field("ExchangeID", &CThostFtdcInputExecOrderField::ExchangeID),
      core::field("ExecOrderRef", &CThostFtdcInputExecOrderField::ExecOrderRef),
      core::field("HedgeFlag", &CThostFtdcInputExecOrderField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcInputExecOrderField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInputExecOrderField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInputExecOrderField::InvestorID),
      core::field("OffsetFlag", &CThostFtdcInputExecOrderField::OffsetFlag),
      core::field("PositionDirection", &CThostFtdcInputExecOrderField::PositionDirection),
      core::field("RequestID", &CThostFtdcInputExecOrderField::RequestID),
      core::field("ReservePositionFlag", &CThostFtdcInputExecOrderField::ReservePositionFlag),
      core::field("UserID", &CThostFtdcInputExecOrderField::UserID),
      core::field("Volume", &CThostFtdcInputExecOrderField::Volume));
};
static_assert(fields_ascending<CThostFtdcInputExecOrderField>());

// An option exercise order as the exchange keeps it.
struct CThostFtdcExecOrderField {
  char ActionType = '\0';
  std::string BrokerID;
  char CloseFlag = '\0';
  std::string ExchangeID;
  std::string ExecOrderRef;
  std::string ExecOrderSysID;
  char ExecResult = '\0';
  int FrontID = 0;
  char HedgeFlag = '\0';
  std::string InsertDate;
  std::string InsertTime;
  std::string InstrumentID;
  std::string InvestorID;
  char OffsetFlag = '\0';
  char PositionDirection = '\0';
  int RequestID = 0;
  char ReservePositionFlag = '\0';
  int SessionID = 0;
  std::string StatusMsg;
  std::string TradingDay;
  std::string UserID;
  int Volume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("ActionType", &CThostFtdcExecOrderField::ActionType),
      core::field("BrokerID", &CThostFtdcExecOrderField::BrokerID),
      core::field("CloseFlag", &CThostFtdcExecOrderField::CloseFlag),
      core::field("ExchangeID", &CThostFtdcExecOrderField::ExchangeID),
      core::field("ExecOrderRef", &CThostFtdcExecOrderField::ExecOrderRef),
      core::field("ExecOrderSysID", &CThostFtdcExecOrderField::ExecOrderSysID),
      core::field("ExecResult", &CThostFtdcExecOrderField::ExecResult),
      core::field("FrontID", &CThostFtdcExecOrderField::FrontID),
      core::field("HedgeFlag", &CThostFtdcExecOrderField::HedgeFlag),
      core::field("InsertDate", &CThostFtdcExecOrderField::InsertDate),
      core::field("InsertTime", &CThostFtdcExecOrderField::InsertTime),
      core::field("InstrumentID", &CThostFtdcExecOrderField::InstrumentID),
      core::field("InvestorID", &CThostFtdcExecOrderField::InvestorID),
      core::field("OffsetFlag", &CThostFtdcExecOrderField::OffsetFlag),
      core::field("PositionDirection", &CThostFtdcExecOrderField::PositionDirection),
      core::field("RequestID", &CThostFtdcExecOrderField::RequestID),
      core::field("ReservePositionFlag", &CThostFtdcExecOrderField::ReservePositionFlag),
      core::field("SessionID", &CThostFtdcExecOrderField::SessionID),
      core::field("StatusMsg", &CThostFtdcExecOrderField::StatusMsg),
      core::field("TradingDay", &CThostFtdcExecOrderField::TradingDay),
      core::field("UserID", &CThostFtdcExecOrderField::UserID),
      core::field("Volume", &CThostFtdcExecOrderField::Volume));
};
static_assert(fields_ascending<CThostFtdcExecOrderField>());

// A market maker's quote cancel.
struct CThostFtdcQuoteActionField {
  char ActionFlag = '\0';
  std::string BrokerID;
  std::string ExchangeID;
  int FrontID = 0;
  std::string InstrumentID;
  std::string InvestorID;
  int QuoteActionRef = 0;
  std::string QuoteRef;
  std::string QuoteSysID;
  int RequestID = 0;
  int SessionID = 0;
  std::string StatusMsg;
  std::string UserID;
  static constexpr auto fields = std::make_tuple(
      core::field("ActionFlag", &CThostFtdcQuoteActionField::ActionFlag),
      core::field("BrokerID", &CThostFtdcQuoteActionField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQuoteActionField::ExchangeID),
      core::field("FrontID", &CThostFtdcQuoteActionField::FrontID),
      core::field("InstrumentID", &CThostFtdcQuoteActionField::InstrumentID),
      core::field("InvestorID", &CThostFtdcQuoteActionField::InvestorID),
      core::field("QuoteActionRef", &CThostFtdcQuoteActionField::QuoteActionRef),
      core::field("QuoteRef", &CThostFtdcQuoteActionField::QuoteRef),
      core::field("QuoteSysID", &CThostFtdcQuoteActionField::QuoteSysID),
      core::field("RequestID", &CThostFtdcQuoteActionField::RequestID),
      core::field("SessionID", &CThostFtdcQuoteActionField::SessionID),
      core::field("StatusMsg", &CThostFtdcQuoteActionField::StatusMsg),
      core::field("UserID", &CThostFtdcQuoteActionField::UserID));
};
static_assert(fields_ascending<CThostFtdcQuoteActionField>());

}  // namespace velmora::ctp
