// CTP position, position-detail and combination-detail records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Query of the position summary.
struct CThostFtdcQryInvestorPositionField {
  std::string BrokerID;
  std::string ExchangeID;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryInvestorPositionField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQryInvestorPositionField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcQryInvestorPositionField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryInvestorPositionField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryInvestorPositionField::InvestorID));
};
static_assert(fields_ascending<CThostFtdcQryInvestorPositionField>());

// Position summary of one instrument, direction and position date.
struct CThostFtdcInvestorPositionField {
  std::string BrokerID;
  double CashIn = 0.0;
  double CloseAmount = 0.0;
  double CloseProfit = 0.0;
  double CloseProfitByDate = 0.0;
  double CloseProfitByTrade = 0.0;
  int CloseVolume = 0;
  int CombLongFrozen = 0;
  int CombPosition = 0;
  int CombShortFrozen = 0;
  double Commission = 0.0;
  std::string ExchangeID;
  double ExchangeMargin = 0.0;
  double FrozenCash = 0.0;
  double FrozenCommission = 0.0;
  double FrozenMargin = 0.0;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  int LongFrozen = 0;
  double LongFrozenAmount = 0.0;
  double MarginRateByMoney = 0.0;
  double MarginRateByVolume = 0.0;
  double OpenAmount = 0.0;
  double OpenCost = 0.0;
  int OpenVolume = 0;
  char PosiDirection = '\0';
  int Position = 0;
  double PositionCost = 0.0;
  char PositionDate = '\0';
  double PositionProfit = 0.0;
  double PreMargin = 0.0;
  double PreSettlementPrice = 0.0;
  int SettlementID = 0;
  double SettlementPrice = 0.0;
  int ShortFrozen = 0;
  double ShortFrozenAmount = 0.0;
  int TodayPosition = 0;
  std::string TradingDay;
  double UseMargin = 0.0;
  int YdPosition = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcInvestorPositionField::BrokerID),
      core::field("CashIn", &CThostFtdcInvestorPositionField::CashIn),
      core::field("CloseAmount", &CThostFtdcInvestorPositionField::CloseAmount),
      core::field("CloseProfit", &CThostFtdcInvestorPositionField::CloseProfit),
      core::field("CloseProfitByDate", &CThostFtdcInvestorPositionField::CloseProfitByDate),
      core::field("CloseProfitByTrade", &CThostFtdcInvestorPositionField::CloseProfitByTrade),
      core::field("CloseVolume", &CThostFtdcInvestorPositionField::CloseVolume),
      core::field("CombLongFrozen", &CThostFtdcInvestorPositionField::CombLongFrozen),
      core::field("CombPosition", &CThostFtdcInvestorPositionField::CombPosition),
      core::field("CombShortFrozen", &CThostFtdcInvestorPositionField::CombShortFrozen),
      core::field("Commission", &CThostFtdcInvestorPositionField::Commission),
      core::field("ExchangeID", &CThostFtdcInvestorPositionField::ExchangeID),
      core::field("ExchangeMargin", &CThostFtdcInvestorPositionField::ExchangeMargin),
      core::field("FrozenCash", &CThostFtdcInvestorPositionField::FrozenCash),
      core::field("FrozenCommission", &CThostFtdcInvestorPositionField::FrozenCommission),
      core::field("FrozenMargin", &CThostFtdcInvestorPositionField::FrozenMargin),
      core::field("HedgeFlag", &CThostFtdcInvestorPositionField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcInvestorPositionField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInvestorPositionField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInvestorPositionField::InvestorID),
      core::field("LongFrozen", &CThostFtdcInvestorPositionField::LongFrozen),
      core::field("LongFrozenAmount", &CThostFtdcInvestorPositionField::LongFrozenAmount),
      core::field("MarginRateByMoney", &CThostFtdcInvestorPositionField::MarginRateByMoney),
      core::field("MarginRateByVolume", &CThostFtdcInvestorPositionField::MarginRateByVolume),
      core::field("OpenAmount", &CThostFtdcInvestorPositionField::OpenAmount),
      core::field("OpenCost", &CThostFtdcInvestorPositionField::OpenCost),
      core::field("OpenVolume", &CThostFtdcInvestorPositionField::OpenVolume),
      core::field("PosiDirection", &CThostFtdcInvestorPositionField::PosiDirection),
      core::field("Position", &CThostFtdcInvestorPositionField::Position),
      core::field("PositionCost", &CThostFtdcInvestorPositionField::PositionCost),
      core::field("PositionDate", &CThostFtdcInvestorPositionField::PositionDate),
      core::field("PositionProfit", &CThostFtdcInvestorPositionField::PositionProfit),
      core::field("PreMargin", &CThostFtdcInvestorPositionField::PreMargin),
      core::field("PreSettlementPrice", &CThostFtdcInvestorPositionField::PreSettlementPrice),
      core::field("SettlementID", &CThostFtdcInvestorPositionField::SettlementID),
      core::field("SettlementPrice", &CThostFtdcInvestorPositionField::SettlementPrice),
      core::field("ShortFrozen", &CThostFtdcInvestorPositionField::ShortFrozen),
      core::field("ShortFrozenAmount", &CThostFtdcInvestorPositionField::ShortFrozenAmount),
      core::field("TodayPosition", &CThostFtdcInvestorPositionField::TodayPosition),
      core::field("TradingDay", &CThostFtdcInvestorPositionField::TradingDay),
      core::field("UseMargin", &CThostFtdcInvestorPositionField::UseMargin),
      core::field("YdPosition", &CThostFtdcInvestorPositionField::YdPosition));
};
static_assert(fields_ascending<CThostFtdcInvestorPositionField>());

// Query of position details.
struct CThostFtdcQryInvestorPositionDetailField {
  std::string BrokerID;
  std::string ExchangeID;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryInvestorPositionDetailField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQryInvestorPositionDetailField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcQryInvestorPositionDetailField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryInvestorPositionDetailField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryInvestorPositionDetailField::InvestorID));
};
static_assert(fields_ascending<CThostFtdcQryInvestorPositionDetailField>());

// Position detail: what is left open of one opening trade.
struct CThostFtdcInvestorPositionDetailField {
  std::string BrokerID;
  double CloseAmount = 0.0;
  double CloseProfitByDate = 0.0;
  double CloseProfitByTrade = 0.0;
  int CloseVolume = 0;
  std::string CombInstrumentID;
  char Direction = '\0';
  double ExchMargin = 0.0;
  std::string ExchangeID;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  double LastSettlementPrice = 0.0;
  double Margin = 0.0;
  double MarginRateByMoney = 0.0;
  double MarginRateByVolume = 0.0;
  std::string OpenDate;
  double OpenPrice = 0.0;
  double PositionProfitByDate = 0.0;
  double PositionProfitByTrade = 0.0;
  int SettlementID = 0;
  double SettlementPrice = 0.0;
  char SpecPosiType = '\0';
  int TimeFirstVolume = 0;
  std::string TradeID;
  char TradeType = '\0';
  std::string TradingDay;
  int Volume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcInvestorPositionDetailField::BrokerID),
      core::field("CloseAmount", &CThostFtdcInvestorPositionDetailField::CloseAmount),
      core::field("CloseProfitByDate", &CThostFtdcInvestorPositionDetailField::CloseProfitByDate),
      core::field("CloseProfitByTrade",
                  &CThostFtdcInvestorPositionDetailField::CloseProfitByTrade),
      core::field("CloseVolume", &CThostFtdcInvestorPositionDetailField::CloseVolume),
      core::field("CombInstrumentID", &CThostFtdcInvestorPositionDetailField::CombInstrumentID),
      core::field("Direction", &CThostFtdcInvestorPositionDetailField::Direction),
      core::field("ExchMargin", &CThostFtdcInvestorPositionDetailField::ExchMargin),
      core::field("ExchangeID", &CThostFtdcInvestorPositionDetailField::ExchangeID),
      core::field("HedgeFlag", &CThostFtdcInvestorPositionDetailField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcInvestorPositionDetailField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInvestorPositionDetailField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInvestorPositionDetailField::InvestorID),
      core::field("LastSettlementPrice",
                  &CThostFtdcInvestorPositionDetailField::LastSettlementPrice),
      core::field("Margin", &CThostFtdcInvestorPositionDetailField::Margin),
      core::field("MarginRateByMoney", &CThostFtdcInvestorPositionDetailField::MarginRateByMoney),
      core::field("MarginRateByVolume",
                  &CThostFtdcInvestorPositionDetailField::MarginRateByVolume),
      core::field("OpenDate", &CThostFtdcInvestorPositionDetailField::OpenDate),
      core::field("OpenPrice", &CThostFtdcInvestorPositionDetailField::OpenPrice),
      core::field("PositionProfitByDate",
                  &CThostFtdcInvestorPositionDetailField::PositionProfitByDate),
      core::field("PositionProfitByTrade",
                  &CThostFtdcInvestorPositionDetailField::PositionProfitByTrade),
      core::field("SettlementID", &CThostFtdcInvestorPositionDetailField::SettlementID),
      core::field("SettlementPrice", &CThostFtdcInvestorPositionDetailField::SettlementPrice),
      core::field("SpecPosiType", &CThostFtdcInvestorPositionDetailField::SpecPosiType),
      core::field("TimeFirstVolume", &CThostFtdcInvestorPositionDetailField::TimeFirstVolume),
      core::field("TradeID", &CThostFtdcInvestorPositionDetailField::TradeID),
      core::field("TradeType", &CThostFtdcInvestorPositionDetailField::TradeType),
      core::field("TradingDay", &CThostFtdcInvestorPositionDetailField::TradingDay),
      core::field("Volume", &CThostFtdcInvestorPositionDetailField::Volume));
};
static_assert(fields_ascending<CThostFtdcInvestorPositionDetailField>());

// Query of combination details.
struct CThostFtdcQryInvestorPositionCombineDetailField {
  std::string BrokerID;
  std::string CombInstrumentID;
  std::string ExchangeID;
  std::string InvestUnitID;
  std::string InvestorID;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryInvestorPositionCombineDetailField::BrokerID),
      core::field("CombInstrumentID",
                  &CThostFtdcQryInvestorPositionCombineDetailField::CombInstrumentID),
      core::field("ExchangeID", &CThostFtdcQryInvestorPositionCombineDetailField::ExchangeID),
      core::field("InvestUnitID", &CThostFtdcQryInvestorPositionCombineDetailField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryInvestorPositionCombineDetailField::InvestorID));
};
static_assert(fields_ascending<CThostFtdcQryInvestorPositionCombineDetailField>());

// One leg of one exchange combination held by the account.
struct CThostFtdcInvestorPositionCombineDetailField {
  std::string BrokerID;
  std::string ComTradeID;
  std::string CombInstrumentID;
  char Direction = '\0';
  double ExchMargin = 0.0;
  std::string ExchangeID;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  int LegID = 0;
  int LegMultiple = 0;
  double Margin = 0.0;
  double MarginRateByMoney = 0.0;
  double MarginRateByVolume = 0.0;
  std::string OpenDate;
  int SettlementID = 0;
  int TotalAmt = 0;
  int TradeGroupID = 0;
  std::string TradeID;
  std::string TradingDay;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcInvestorPositionCombineDetailField::BrokerID),
      core::field("ComTradeID", &CThostFtdcInvestorPositionCombineDetailField::ComTradeID),
      core::field("CombInstrumentID",
                  &CThostFtdcInvestorPositionCombineDetailField::CombInstrumentID),
      core::field("Direction", &CThostFtdcInvestorPositionCombineDetailField::Direction),
      core::field("ExchMargin", &CThostFtdcInvestorPositionCombineDetailField::ExchMargin),
      core::field("ExchangeID", &CThostFtdcInvestorPositionCombineDetailField::ExchangeID),
      core::field("HedgeFlag", &CThostFtdcInvestorPositionCombineDetailField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcInvestorPositionCombineDetailField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInvestorPositionCombineDetailField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInvestorPositionCombineDetailField::InvestorID),
      core::field("LegID", &CThostFtdcInvestorPositionCombineDetailField::LegID),
      core::field("LegMultiple", &CThostFtdcInvestorPositionCombineDetailField::LegMultiple),
      core::field("Margin", &CThostFtdcInvestorPositionCombineDetailField::Margin),
      core::field("MarginRateByMoney",
                  &CThostFtdcInvestorPositionCombineDetailField::MarginRateByMoney),
      core::field("MarginRateByVolume",
                  &CThostFtdcInvestorPositionCombineDetailField::MarginRateByVolume),
      core::field("OpenDate", &CThostFtdcInvestorPositionCombineDetailField::OpenDate),
      core::field("SettlementID", &CThostFtdcInvestorPositionCombineDetailField::SettlementID),
      core::field("TotalAmt", &CThostFtdcInvestorPositionCombineDetailField::TotalAmt),
      core::field("TradeGroupID", &CThostFtdcInvestorPositionCombineDetailField::TradeGroupID),
      core::field("TradeID", &CThostFtdcInvestorPositionCombineDetailField::TradeID),
      core::field("TradingDay", &CThostFtdcInvestorPositionCombineDetailField::TradingDay));
};
static_assert(fields_ascending<CThostFtdcInvestorPositionCombineDetailField>());

// Margin of a product group.
struct CThostFtdcInvestorProductGroupMarginField {
  std::string BrokerID;
  double CloseProfit = 0.0;
  double Commission = 0.0;
  double ExchMargin = 0.0;
  double FrozenCash = 0.0;
  double FrozenCommission = 0.0;
  double FrozenMargin = 0.0;
  char HedgeFlag = '\0';
  std::string InvestorID;
  double LongUseMargin = 0.0;
  double PositionProfit = 0.0;
  std::string ProductGroupID;
  int SettlementID = 0;
  double ShortUseMargin = 0.0;
  std::string TradingDay;
  double UseMargin = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcInvestorProductGroupMarginField::BrokerID),
      core::field("CloseProfit", &CThostFtdcInvestorProductGroupMarginField::CloseProfit),
      core::field("Commission", &CThostFtdcInvestorProductGroupMarginField::Commission),
      core::field("ExchMargin", &CThostFtdcInvestorProductGroupMarginField::ExchMargin),
      core::field("FrozenCash", &CThostFtdcInvestorProductGroupMarginField::FrozenCash),
      core::field("FrozenCommission",
                  &CThostFtdcInvestorProductGroupMarginField::FrozenCommission),
      core::field("FrozenMargin", &CThostFtdcInvestorProductGroupMarginField::FrozenMargin),
      core::field("HedgeFlag", &CThostFtdcInvestorProductGroupMarginField::HedgeFlag),
      core::field("InvestorID", &CThostFtdcInvestorProductGroupMarginField::InvestorID),
      core::field("LongUseMargin", &CThostFtdcInvestorProductGroupMarginField::LongUseMargin),
      core::field("PositionProfit", &CThostFtdcInvestorProductGroupMarginField::PositionProfit),
      core::field("ProductGroupID", &CThostFtdcInvestorProductGroupMarginField::ProductGroupID),
      core::field("SettlementID", &CThostFtdcInvestorProductGroupMarginField::SettlementID),
      core::field("ShortUseMargin", &CThostFtdcInvestorProductGroupMarginField::ShortUseMargin),
      core::field("TradingDay", &CThostFtdcInvestorProductGroupMarginField::TradingDay),
      core::field("UseMargin", &CThostFtdcInvestorProductGroupMarginField::UseMargin));
};
static_assert(fields_ascending<CThostFtdcInvestorProductGroupMarginField>());

// Largest volume an order may have.
struct CThostFtdcQryMaxOrderVolumeField {
  std::string BrokerID;
  char Direction = '\0';
  std::string ExchangeID;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  int MaxVolume = 0;
  char OffsetFlag = '\0';
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryMaxOrderVolumeField::BrokerID),
      core::field("Direction", &CThostFtdcQryMaxOrderVolumeField::Direction),
      core::field("ExchangeID", &CThostFtdcQryMaxOrderVolumeField::ExchangeID),
      core::field("HedgeFlag", &CThostFtdcQryMaxOrderVolumeField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcQryMaxOrderVolumeField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryMaxOrderVolumeField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryMaxOrderVolumeField::InvestorID),
      core::field("MaxVolume", &CThostFtdcQryMaxOrderVolumeField::MaxVolume),
      core::field("OffsetFlag", &CThostFtdcQryMaxOrderVolumeField::OffsetFlag));
};
static_assert(fields_ascending<CThostFtdcQryMaxOrderVolumeField>());

}  // namespace velmora::ctp
