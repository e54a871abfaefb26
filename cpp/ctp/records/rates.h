// CTP margin and commission rate records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Query of margin rates.
struct CThostFtdcQryInstrumentMarginRateField {
  std::string BrokerID;
  std::string ExchangeID;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryInstrumentMarginRateField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQryInstrumentMarginRateField::ExchangeID),
      core::field("HedgeFlag", &CThostFtdcQryInstrumentMarginRateField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcQryInstrumentMarginRateField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryInstrumentMarginRateField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryInstrumentMarginRateField::InvestorID));
};
static_assert(fields_ascending<CThostFtdcQryInstrumentMarginRateField>());

// Margin rates of an instrument for the account.
struct CThostFtdcInstrumentMarginRateField {
  std::string BrokerID;
  std::string ExchangeID;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  char InvestorRange = '\0';
  int IsRelative = 0;
  double LongMarginRatioByMoney = 0.0;
  double LongMarginRatioByVolume = 0.0;
  double ShortMarginRatioByMoney = 0.0;
  double ShortMarginRatioByVolume = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcInstrumentMarginRateField::BrokerID),
      core::field("ExchangeID", &CThostFtdcInstrumentMarginRateField::ExchangeID),
      core::field("HedgeFlag", &CThostFtdcInstrumentMarginRateField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcInstrumentMarginRateField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInstrumentMarginRateField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInstrumentMarginRateField::InvestorID),
      core::field("InvestorRange", &CThostFtdcInstrumentMarginRateField::InvestorRange),
      core::field("IsRelative", &CThostFtdcInstrumentMarginRateField::IsRelative),
      core::field("LongMarginRatioByMoney",
                  &CThostFtdcInstrumentMarginRateField::LongMarginRatioByMoney),
      core::field("LongMarginRatioByVolume",
                  &CThostFtdcInstrumentMarginRateField::LongMarginRatioByVolume),
      core::field("ShortMarginRatioByMoney",
                  &CThostFtdcInstrumentMarginRateField::ShortMarginRatioByMoney),
      core::field("ShortMarginRatioByVolume",
                  &CThostFtdcInstrumentMarginRateField::ShortMarginRatioByVolume));
};
static_assert(fields_ascending<CThostFtdcInstrumentMarginRateField>());

// Margin rates the exchange charges.
struct CThostFtdcExchangeMarginRateField {
  std::string BrokerID;
  std::string ExchangeID;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  double LongMarginRatioByMoney = 0.0;
  double LongMarginRatioByVolume = 0.0;
  double ShortMarginRatioByMoney = 0.0;
  double ShortMarginRatioByVolume = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcExchangeMarginRateField::BrokerID),
      core::field("ExchangeID", &CThostFtdcExchangeMarginRateField::ExchangeID),
      core::field("HedgeFlag", &CThostFtdcExchangeMarginRateField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcExchangeMarginRateField::InstrumentID),
      core::field("LongMarginRatioByMoney",
                  &CThostFtdcExchangeMarginRateField::LongMarginRatioByMoney),
      core::field("LongMarginRatioByVolume",
                  &CThostFtdcExchangeMarginRateField::LongMarginRatioByVolume),
      core::field("ShortMarginRatioByMoney",
                  &CThostFtdcExchangeMarginRateField::ShortMarginRatioByMoney),
      core::field("ShortMarginRatioByVolume",
                  &CThostFtdcExchangeMarginRateField::ShortMarginRatioByVolume));
};
static_assert(fields_ascending<CThostFtdcExchangeMarginRateField>());

// Query of commission rates.
struct CThostFtdcQryInstrumentCommissionRateField {
  std::string BrokerID;
  std::string ExchangeID;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryInstrumentCommissionRateField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQryInstrumentCommissionRateField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcQryInstrumentCommissionRateField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryInstrumentCommissionRateField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryInstrumentCommissionRateField::InvestorID));
};
static_assert(fields_ascending<CThostFtdcQryInstrumentCommissionRateField>());

// Commission rates of an instrument for the account.
struct CThostFtdcInstrumentCommissionRateField {
  char BizType = '\0';
  std::string BrokerID;
  double CloseRatioByMoney = 0.0;
  double CloseRatioByVolume = 0.0;
  double CloseTodayRatioByMoney = 0.0;
  double CloseTodayRatioByVolume = 0.0;
  std::string ExchangeID;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  char InvestorRange = '\0';
  double OpenRatioByMoney = 0.0;
  double OpenRatioByVolume = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("BizType", &CThostFtdcInstrumentCommissionRateField::BizType),
      core::field("BrokerID", &CThostFtdcInstrumentCommissionRateField::BrokerID),
      core::field("CloseRatioByMoney",
                  &CThostFtdcInstrumentCommissionRateField::CloseRatioByMoney),
      core::field("CloseRatioByVolume",
                  &CThostFtdcInstrumentCommissionRateField::CloseRatioByVolume),
      core::field("CloseTodayRatioByMoney",
                  &CThostFtdcInstrumentCommissionRateField::CloseTodayRatioByMoney),
      core::field("CloseTodayRatioByVolume",
                  &CThostFtdcInstrumentCommissionRateField::CloseTodayRatioByVolume),
      core::field("ExchangeID", &CThostFtdcInstrumentCommissionRateField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcInstrumentCommissionRateField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcInstrumentCommissionRateField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcInstrumentCommissionRateField::InvestorID),
      core::field("InvestorRange", &CThostFtdcInstrumentCommissionRateField::InvestorRange),
      core::field("OpenRatioByMoney", &CThostFtdcInstrumentCommissionRateField::OpenRatioByMoney),
      core::field("OpenRatioByVolume",
                  &CThostFtdcInstrumentCommissionRateField::OpenRatioByVolume));
};
static_assert(fields_ascending<CThostFtdcInstrumentCommissionRateField>());

// Query of the broker's trading parameters.
struct CThostFtdcQryBrokerTradingParamsField {
  std::string AccountID;
  std::string BrokerID;
  std::string CurrencyID;
  std::string InvestorID;
  static constexpr auto fields = std::make_tuple(
      core::field("AccountID", &CThostFtdcQryBrokerTradingParamsField::AccountID),
      core::field("BrokerID", &CThostFtdcQryBrokerTradingParamsField::BrokerID),
      core::field("CurrencyID", &CThostFtdcQryBrokerTradingParamsField::CurrencyID),
      core::field("InvestorID", &CThostFtdcQryBrokerTradingParamsField::InvestorID));
};
static_assert(fields_ascending<CThostFtdcQryBrokerTradingParamsField>());

// How the broker prices margins and available funds.
struct CThostFtdcBrokerTradingParamsField {
  std::string AccountID;
  char Algorithm = '\0';
  char AvailIncludeCloseProfit = '\0';
  std::string BrokerID;
  std::string CurrencyID;
  std::string InvestorID;
  char MarginPriceType = '\0';
  char OptionRoyaltyPriceType = '\0';
  static constexpr auto fields = std::make_tuple(
      core::field("AccountID", &CThostFtdcBrokerTradingParamsField::AccountID),
      core::field("Algorithm", &CThostFtdcBrokerTradingParamsField::Algorithm),
      core::field("AvailIncludeCloseProfit",
                  &CThostFtdcBrokerTradingParamsField::AvailIncludeCloseProfit),
      core::field("BrokerID", &CThostFtdcBrokerTradingParamsField::BrokerID),
      core::field("CurrencyID", &CThostFtdcBrokerTradingParamsField::CurrencyID),
      core::field("InvestorID", &CThostFtdcBrokerTradingParamsField::InvestorID),
      core::field("MarginPriceType", &CThostFtdcBrokerTradingParamsField::MarginPriceType),
      core::field("OptionRoyaltyPriceType",
                  &CThostFtdcBrokerTradingParamsField::OptionRoyaltyPriceType));
};
static_assert(fields_ascending<CThostFtdcBrokerTradingParamsField>());

// Query of an option's margin at a given price.
struct CThostFtdcQryOptionInstrTradeCostField {
  std::string BrokerID;
  std::string ExchangeID;
  char HedgeFlag = '\0';
  double InputPrice = 0.0;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  double UnderlyingPrice = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryOptionInstrTradeCostField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQryOptionInstrTradeCostField::ExchangeID),
      core::field("HedgeFlag", &CThostFtdcQryOptionInstrTradeCostField::HedgeFlag),
      core::field("InputPrice", &CThostFtdcQryOptionInstrTradeCostField::InputPrice),
      core::field("InstrumentID", &CThostFtdcQryOptionInstrTradeCostField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryOptionInstrTradeCostField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryOptionInstrTradeCostField::InvestorID),
      core::field("UnderlyingPrice", &CThostFtdcQryOptionInstrTradeCostField::UnderlyingPrice));
};
static_assert(fields_ascending<CThostFtdcQryOptionInstrTradeCostField>());

// Margin and premium of a short option.
struct CThostFtdcOptionInstrTradeCostField {
  std::string BrokerID;
  double ExchFixedMargin = 0.0;
  double ExchMiniMargin = 0.0;
  std::string ExchangeID;
  double FixedMargin = 0.0;
  char HedgeFlag = '\0';
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  double MiniMargin = 0.0;
  double Royalty = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcOptionInstrTradeCostField::BrokerID),
      core::field("ExchFixedMargin", &CThostFtdcOptionInstrTradeCostField::ExchFixedMargin),
      core::field("ExchMiniMargin", &CThostFtdcOptionInstrTradeCostField::ExchMiniMargin),
      core::field("ExchangeID", &CThostFtdcOptionInstrTradeCostField::ExchangeID),
      core::field("FixedMargin", &CThostFtdcOptionInstrTradeCostField::FixedMargin),
      core::field("HedgeFlag", &CThostFtdcOptionInstrTradeCostField::HedgeFlag),
      core::field("InstrumentID", &CThostFtdcOptionInstrTradeCostField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcOptionInstrTradeCostField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcOptionInstrTradeCostField::InvestorID),
      core::field("MiniMargin", &CThostFtdcOptionInstrTradeCostField::MiniMargin),
      core::field("Royalty", &CThostFtdcOptionInstrTradeCostField::Royalty));
};
static_assert(fields_ascending<CThostFtdcOptionInstrTradeCostField>());

// Query of option commission rates.
struct CThostFtdcQryOptionInstrCommRateField {
  std::string BrokerID;
  std::string ExchangeID;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcQryOptionInstrCommRateField::BrokerID),
      core::field("ExchangeID", &CThostFtdcQryOptionInstrCommRateField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcQryOptionInstrCommRateField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcQryOptionInstrCommRateField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcQryOptionInstrCommRateField::InvestorID));
};
static_assert(fields_ascending<CThostFtdcQryOptionInstrCommRateField>());

// Commission rates of an option, exercise included.
struct CThostFtdcOptionInstrCommRateField {
  std::string BrokerID;
  double CloseRatioByMoney = 0.0;
  double CloseRatioByVolume = 0.0;
  double CloseTodayRatioByMoney = 0.0;
  double CloseTodayRatioByVolume = 0.0;
  std::string ExchangeID;
  std::string InstrumentID;
  std::string InvestUnitID;
  std::string InvestorID;
  char InvestorRange = '\0';
  double OpenRatioByMoney = 0.0;
  double OpenRatioByVolume = 0.0;
  double StrikeRatioByMoney = 0.0;
  double StrikeRatioByVolume = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcOptionInstrCommRateField::BrokerID),
      core::field("CloseRatioByMoney", &CThostFtdcOptionInstrCommRateField::CloseRatioByMoney),
      core::field("CloseRatioByVolume", &CThostFtdcOptionInstrCommRateField::CloseRatioByVolume),
      core::field("CloseTodayRatioByMoney",
                  &CThostFtdcOptionInstrCommRateField::CloseTodayRatioByMoney),
      core::field("CloseTodayRatioByVolume",
                  &CThostFtdcOptionInstrCommRateField::CloseTodayRatioByVolume),
      core::field("ExchangeID", &CThostFtdcOptionInstrCommRateField::ExchangeID),
      core::field("InstrumentID", &CThostFtdcOptionInstrCommRateField::InstrumentID),
      core::field("InvestUnitID", &CThostFtdcOptionInstrCommRateField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcOptionInstrCommRateField::InvestorID),
      core::field("InvestorRange", &CThostFtdcOptionInstrCommRateField::InvestorRange),
      core::field("OpenRatioByMoney", &CThostFtdcOptionInstrCommRateField::OpenRatioByMoney),
      core::field("OpenRatioByVolume", &CThostFtdcOptionInstrCommRateField::OpenRatioByVolume),
      core::field("StrikeRatioByMoney", &CThostFtdcOptionInstrCommRateField::StrikeRatioByMoney),
      core::field("StrikeRatioByVolume", &CThostFtdcOptionInstrCommRateField::StrikeRatioByVolume));
};
static_assert(fields_ascending<CThostFtdcOptionInstrCommRateField>());

}  // namespace velmora::ctp
