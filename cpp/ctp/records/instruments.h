// CTP instrument and quote records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Query of instruments; empty fields select all.
struct CThostFtdcQryInstrumentField {
  std::string ExchangeID;
  std::string ExchangeInstID;
  std::string InstrumentID;
  std::string ProductID;
  static constexpr auto fields = std::make_tuple(
      core::field("ExchangeID", &CThostFtdcQryInstrumentField::ExchangeID),
      core::field("ExchangeInstID", &CThostFtdcQryInstrumentField::ExchangeInstID),
      core::field("InstrumentID", &CThostFtdcQryInstrumentField::InstrumentID),
      core::field("ProductID", &CThostFtdcQryInstrumentField::ProductID));
};
static_assert(fields_ascending<CThostFtdcQryInstrumentField>());

// Query of instruments by class.
struct CThostFtdcQryClassifiedInstrumentField {
  char ClassType = '\0';
  std::string ExchangeID;
  std::string InstrumentID;
  std::string ProductID;
  char TradingType = '\0';
  static constexpr auto fields = std::make_tuple(
      core::field("ClassType", &CThostFtdcQryClassifiedInstrumentField::ClassType),
      core::field("ExchangeID", &CThostFtdcQryClassifiedInstrumentField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcQryClassifiedInstrumentField::InstrumentID),
      core::field("ProductID", &CThostFtdcQryClassifiedInstrumentField::ProductID),
      core::field("TradingType", &CThostFtdcQryClassifiedInstrumentField::TradingType));
};
static_assert(fields_ascending<CThostFtdcQryClassifiedInstrumentField>());

// An instrument and its trading properties.
struct CThostFtdcInstrumentField {
  char CombinationType = '\0';
  std::string CreateDate;
  int DeliveryMonth = 0;
  int DeliveryYear = 0;
  std::string EndDelivDate;
  std::string ExchangeID;
  std::string ExchangeInstID;
  std::string ExpireDate;
  char InstLifePhase = '\0';
  std::string InstrumentID;
  std::string InstrumentName;
  int IsTrading = 0;
  double LongMarginRatio = 0.0;
  int MaxLimitOrderVolume = 0;
  char MaxMarginSideAlgorithm = '\0';
  int MaxMarketOrderVolume = 0;
  int MinLimitOrderVolume = 0;
  int MinMarketOrderVolume = 0;
  std::string OpenDate;
  char OptionsType = '\0';
  char PositionDateType = '\0';
  char PositionType = '\0';
  double PriceTick = 0.0;
  char ProductClass = '\0';
  std::string ProductID;
  double ShortMarginRatio = 0.0;
  std::string StartDelivDate;
  double StrikePrice = 0.0;
  std::string UnderlyingInstrID;
  double UnderlyingMultiple = 0.0;
  int VolumeMultiple = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("CombinationType", &CThostFtdcInstrumentField::CombinationType),
      core::field("CreateDate", &CThostFtdcInstrumentField::CreateDate),
      core::field("DeliveryMonth", &CThostFtdcInstrumentField::DeliveryMonth),
      core::field("DeliveryYear", &CThostFtdcInstrumentField::DeliveryYear),
      core::field("EndDelivDate", &CThostFtdcInstrumentField::EndDelivDate),
      core::field("ExchangeID", &CThostFtdcInstrumentField::ExchangeID),
      core::field("ExchangeInstID", &CThostFtdcInstrumentField::ExchangeInstID),
      core::field("ExpireDate", &CThostFtdcInstrumentField::ExpireDate),
      core::field("InstLifePhase", &CThostFtdcInstrumentField::InstLifePhase),
      core::field("InstrumentID", &CThostFtdcInstrumentField::InstrumentID),
      core::field("InstrumentName", &CThostFtdcInstrumentField::InstrumentName),
      core::field("IsTrading", &CThostFtdcInstrumentField::IsTrading),
      core::field("LongMarginRatio", &CThostFtdcInstrumentField::LongMarginRatio),
      core::field("MaxLimitOrderVolume", &CThostFtdcInstrumentField::MaxLimitOrderVolume),
      core::field("MaxMarginSideAlgorithm", &CThostFtdcInstrumentField::MaxMarginSideAlgorithm),
      core::field("MaxMarketOrderVolume", &CThostFtdcInstrumentField::MaxMarketOrderVolume),
      core::field("MinLimitOrderVolume", &CThostFtdcInstrumentField::MinLimitOrderVolume),
      core::field("MinMarketOrderVolume", &CThostFtdcInstrumentField::MinMarketOrderVolume),
      core::field("OpenDate", &CThostFtdcInstrumentField::OpenDate),
      core::field("OptionsType", &CThostFtdcInstrumentField::OptionsType),
      core::field("PositionDateType", &CThostFtdcInstrumentField::PositionDateType),
      core::field("PositionType", &CThostFtdcInstrumentField::PositionType),
      core::field("PriceTick", &CThostFtdcInstrumentField::PriceTick),
      core::field("ProductClass", &CThostFtdcInstrumentField::ProductClass),
      core::field("ProductID", &CThostFtdcInstrumentField::ProductID),
      core::field("ShortMarginRatio", &CThostFtdcInstrumentField::ShortMarginRatio),
      core::field("StartDelivDate", &CThostFtdcInstrumentField::StartDelivDate),
      core::field("StrikePrice", &CThostFtdcInstrumentField::StrikePrice),
      core::field("UnderlyingInstrID", &CThostFtdcInstrumentField::UnderlyingInstrID),
      core::field("UnderlyingMultiple", &CThostFtdcInstrumentField::UnderlyingMultiple),
      core::field("VolumeMultiple", &CThostFtdcInstrumentField::VolumeMultiple));
};
static_assert(fields_ascending<CThostFtdcInstrumentField>());

// Query of an instrument's quote snapshot.
struct CThostFtdcQryDepthMarketDataField {
  std::string ExchangeID;
  std::string InstrumentID;
  char ProductClass = '\0';
  static constexpr auto fields = std::make_tuple(
      core::field("ExchangeID", &CThostFtdcQryDepthMarketDataField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcQryDepthMarketDataField::InstrumentID),
      core::field("ProductClass", &CThostFtdcQryDepthMarketDataField::ProductClass));
};
static_assert(fields_ascending<CThostFtdcQryDepthMarketDataField>());

// A depth-market-data tick: last trade, day figures and five book levels.
struct CThostFtdcDepthMarketDataField {
  std::string ActionDay;
  double AskPrice1 = 0.0;
  double AskPrice2 = 0.0;
  double AskPrice3 = 0.0;
  double AskPrice4 = 0.0;
  double AskPrice5 = 0.0;
  int AskVolume1 = 0;
  int AskVolume2 = 0;
  int AskVolume3 = 0;
  int AskVolume4 = 0;
  int AskVolume5 = 0;
  double AveragePrice = 0.0;
  double BandingLowerPrice = 0.0;
  double BandingUpperPrice = 0.0;
  double BidPrice1 = 0.0;
  double BidPrice2 = 0.0;
  double BidPrice3 = 0.0;
  double BidPrice4 = 0.0;
  double BidPrice5 = 0.0;
  int BidVolume1 = 0;
  int BidVolume2 = 0;
  int BidVolume3 = 0;
  int BidVolume4 = 0;
  int BidVolume5 = 0;
  double ClosePrice = 0.0;
  double CurrDelta = 0.0;
  std::string ExchangeID;
  std::string ExchangeInstID;
  double HighestPrice = 0.0;
  std::string InstrumentID;
  double LastPrice = 0.0;
  double LowerLimitPrice = 0.0;
  double LowestPrice = 0.0;
  double OpenInterest = 0.0;
  double OpenPrice = 0.0;
  double PreClosePrice = 0.0;
  double PreDelta = 0.0;
  double PreOpenInterest = 0.0;
  double PreSettlementPrice = 0.0;
  double SettlementPrice = 0.0;
  std::string TradingDay;
  double Turnover = 0.0;
  int UpdateMillisec = 0;
  std::string UpdateTime;
  double UpperLimitPrice = 0.0;
  int Volume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("ActionDay", &CThostFtdcDepthMarketDataField::ActionDay),
      core::field("AskPrice1", &CThostFtdcDepthMarketDataField::AskPrice1),
      core::field("AskPrice2", &CThostFtdcDepthMarketDataField::AskPrice2),
      core::field("AskPrice3", &CThostFtdcDepthMarketDataField::AskPrice3),
      core::field("AskPrice4", &CThostFtdcDepthMarketDataField::AskPrice4),
      core::field("AskPrice5", &CThostFtdcDepthMarketDataField::AskPrice5),
      core::field("AskVolume1", &CThostFtdcDepthMarketDataField::AskVolume1),
      core::field("AskVolume2", &CThostFtdcDepthMarketDataField::AskVolume2),
      core::field("AskVolume3", &CThostFtdcDepthMarketDataField::AskVolume3),
      core::field("AskVolume4", &CThostFtdcDepthMarketDataField::AskVolume4),
      core::field("AskVolume5", &CThostFtdcDepthMarketDataField::AskVolume5),
      core::field("AveragePrice", &CThostFtdcDepthMarketDataField::AveragePrice),
      core::field("BandingLowerPrice", &CThostFtdcDepthMarketDataField::BandingLowerPrice),
      core::field("BandingUpperPrice", &CThostFtdcDepthMarketDataField::BandingUpperPrice),
      core::field("BidPrice1", &CThostFtdcDepthMarketDataField::BidPrice1),
      core::field("BidPrice2", &CThostFtdcDepthMarketDataField::BidPrice2),
      core::field("BidPrice3", &CThostFtdcDepthMarketDataField::BidPrice3),
      core::field("BidPrice4", &CThostFtdcDepthMarketDataField::BidPrice4),
      core::field("BidPrice5", &CThostFtdcDepthMarketDataField::BidPrice5),
      core::field("BidVolume1", &CThostFtdcDepthMarketDataField::BidVolume1),
      core::field("BidVolume2", &CThostFtdcDepthMarketDataField::BidVolume2),
      core::field("BidVolume3", &CThostFtdcDepthMarketDataField::BidVolume3),
      core::field("BidVolume4", &CThostFtdcDepthMarketDataField::BidVolume4),
      core::field("BidVolume5", &CThostFtdcDepthMarketDataField::BidVolume5),
      core::field("ClosePrice", &CThostFtdcDepthMarketDataField::ClosePrice),
      core::field("CurrDelta", &CThostFtdcDepthMarketDataField::CurrDelta),
      core::field("ExchangeID", &CThostFtdcDepthMarketDataField::ExchangeID),
      core::field("ExchangeInstID", &CThostFtdcDepthMarketDataField::ExchangeInstID),
      core::field("HighestPrice", &CThostFtdcDepthMarketDataField::HighestPrice),
      core::field("InstrumentID", &CThostFtdcDepthMarketDataField::InstrumentID),
      core::field("LastPrice", &CThostFtdcDepthMarketDataField::LastPrice),
      core::field("LowerLimitPrice", &CThostFtdcDepthMarketDataField::LowerLimitPrice),
      core::field("LowestPrice", &CThostFtdcDepthMarketDataField::LowestPrice),
      core::field("OpenInterest", &CThostFtdcDepthMarketDataField::OpenInterest),
      core::field("OpenPrice", &CThostFtdcDepthMarketDataField::OpenPrice),
      core::field("PreClosePrice", &CThostFtdcDepthMarketDataField::PreClosePrice),
      core::field("PreDelta", &CThostFtdcDepthMarketDataField::PreDelta),
      core::field("PreOpenInterest", &CThostFtdcDepthMarketDataField::PreOpenInterest),
      core::field("PreSettlementPrice", &CThostFtdcDepthMarketDataField::PreSettlementPrice),
      core::field("SettlementPrice", &CThostFtdcDepthMarketDataField::SettlementPrice),
      core::field("TradingDay", &CThostFtdcDepthMarketDataField::TradingDay),
      core::field("Turnover", &CThostFtdcDepthMarketDataField::Turnover),
      core::field("UpdateMillisec", &CThostFtdcDepthMarketDataField::UpdateMillisec),
      core::field("UpdateTime", &CThostFtdcDepthMarketDataField::UpdateTime),
      core::field("UpperLimitPrice", &CThostFtdcDepthMarketDataField::UpperLimitPrice),
      core::field("Volume", &CThostFtdcDepthMarketDataField::Volume));
};
static_assert(fields_ascending<CThostFtdcDepthMarketDataField>());

// Trading status of an instrument, pushed by the exchange.
struct CThostFtdcInstrumentStatusField {
  char EnterReason = '\0';
  std::string EnterTime;
  std::string ExchangeID;
  std::string InstrumentID;
  char InstrumentStatus = '\0';
  std::string SettlementGroupID;
  int TradingSegmentSN = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("EnterReason", &CThostFtdcInstrumentStatusField::EnterReason),
      core::field("EnterTime", &CThostFtdcInstrumentStatusField::EnterTime),
      core::field("ExchangeID", &CThostFtdcInstrumentStatusField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcInstrumentStatusField::InstrumentID),
      core::field("InstrumentStatus", &CThostFtdcInstrumentStatusField::InstrumentStatus),
      core::field("SettlementGroupID", &CThostFtdcInstrumentStatusField::SettlementGroupID),
      core::field("TradingSegmentSN", &CThostFtdcInstrumentStatusField::TradingSegmentSN));
};
static_assert(fields_ascending<CThostFtdcInstrumentStatusField>());

}  // namespace velmora::ctp
