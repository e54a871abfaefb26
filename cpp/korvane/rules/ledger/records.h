// The records the ledger keeps in its books. Each is the CTP record as the
// front sends it (its fields in ascending name order, as every answer lists
// them) followed by the keys this client adds; a key that is set only in some
// cases lives in an optional group and shows only then.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/record.h"
#include "ctp/constants.h"
#include "ctp/records/all.h"

namespace velmora::korvane::trader::ledger {

namespace core = velmora::core;

// ---- instrument record

// Days to expiry, counted from the day the instrument answer was handled.
struct ExpiryDays {
  int expire_rest_days = 0;
  int pre_expire_days = 0;
  std::string last_day_pre_expire_month;
  static constexpr auto fields = std::make_tuple(
      core::field("expire_rest_days", &ExpiryDays::expire_rest_days),
      core::field("pre_expire_days", &ExpiryDays::pre_expire_days),
      core::field("last_day_pre_expire_month", &ExpiryDays::last_day_pre_expire_month));
};

struct InsClass {
  std::string ins_class;
  static constexpr auto fields = std::make_tuple(core::field("ins_class", &InsClass::ins_class));
};

// The rates merged in when they are first fetched; one group per kind, the
// commission group shared by futures and options.
struct MarginRates {
  double LongMarginRatioByMoney = 0.0;
  double ShortMarginRatioByMoney = 0.0;
  double LongMarginRatioByVolume = 0.0;
  double ShortMarginRatioByVolume = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("LongMarginRatioByMoney", &MarginRates::LongMarginRatioByMoney),
      core::field("ShortMarginRatioByMoney", &MarginRates::ShortMarginRatioByMoney),
      core::field("LongMarginRatioByVolume", &MarginRates::LongMarginRatioByVolume),
      core::field("ShortMarginRatioByVolume", &MarginRates::ShortMarginRatioByVolume));
};

struct CommissionRates {
  double OpenRatioByMoney = 0.0;
  double OpenRatioByVolume = 0.0;
  double CloseRatioByMoney = 0.0;
  double CloseRatioByVolume = 0.0;
  double CloseTodayRatioByMoney = 0.0;
  double CloseTodayRatioByVolume = 0.0;
  static constexpr auto fields = std::make_tuple(
      core::field("OpenRatioByMoney", &CommissionRates::OpenRatioByMoney),
      core::field("OpenRatioByVolume", &CommissionRates::OpenRatioByVolume),
      core::field("CloseRatioByMoney", &CommissionRates::CloseRatioByMoney),
      core::field("CloseRatioByVolume", &CommissionRates::CloseRatioByVolume),
      core::field("CloseTodayRatioByMoney", &CommissionRates::CloseTodayRatioByMoney),
      core::field("CloseTodayRatioByVolume", &CommissionRates::CloseTodayRatioByVolume));
};

struct OptionTradeCost {
  double FixedMargin = 0.0;
  double MiniMargin = 0.0;
  double Royalty = 0.0;
  double ExchFixedMargin = 0.0;
  double ExchMiniMargin = 0.0;
  static constexpr auto fields =
      std::make_tuple(core::field("FixedMargin", &OptionTradeCost::FixedMargin),
                      core::field("MiniMargin", &OptionTradeCost::MiniMargin),
                      core::field("Royalty", &OptionTradeCost::Royalty),
                      core::field("ExchFixedMargin", &OptionTradeCost::ExchFixedMargin),
                      core::field("ExchMiniMargin", &OptionTradeCost::ExchMiniMargin));
};

struct StrikeRates {
  double StrikeRatioByMoney = 0.0;
  double StrikeRatioByVolume = 0.0;
  static constexpr auto fields =
      std::make_tuple(core::field("StrikeRatioByMoney", &StrikeRates::StrikeRatioByMoney),
                      core::field("StrikeRatioByVolume", &StrikeRates::StrikeRatioByVolume));
};

// An option's commission answer as its waiting caller gets it: the six
// commission rates and the two exercise rates.
struct OptionCommRates {
  std::optional<CommissionRates> commission;
  std::optional<StrikeRates> strike;
  static constexpr auto fields = std::make_tuple(core::optional_group(&OptionCommRates::commission),
                                                 core::optional_group(&OptionCommRates::strike));
};

struct InstrumentRecord : ctp::CThostFtdcInstrumentField {
  std::optional<ExpiryDays> expiry;
  std::optional<InsClass> cls;
  std::optional<MarginRates> margin;
  std::optional<CommissionRates> commission;
  std::optional<OptionTradeCost> trade_cost;
  std::optional<StrikeRates> strike;
  // The decimals the price tick was written with where it came as text ("0.50": 2) or as a
  // whole number (1: none), which its number alone does not tell; none where it came as a
  // number with a point. Not one of the record's keys: kept beside them for the quotes'
  // price_decs.
  std::optional<int> tick_decimals;
  static constexpr auto fields =
      core::table_cat(ctp::CThostFtdcInstrumentField::fields,
                     core::make_table(core::optional_group(&InstrumentRecord::expiry),
                                     core::optional_group(&InstrumentRecord::cls),
                                     core::optional_group(&InstrumentRecord::margin),
                                     core::optional_group(&InstrumentRecord::commission),
                                     core::optional_group(&InstrumentRecord::trade_cost),
                                     core::optional_group(&InstrumentRecord::strike)));

  bool is_option() const {
    return OptionsType == ctp::THOST_FTDC_CP_CallOptions ||
           OptionsType == ctp::THOST_FTDC_CP_PutOptions;
  }
};

// ---- funds record

struct AccountStamp {
  double static_balance = 0.0;
  double local_timestamp = 0.0;
  static constexpr auto fields =
      std::make_tuple(core::field("static_balance", &AccountStamp::static_balance),
                      core::field("local_timestamp", &AccountStamp::local_timestamp));
};

struct RiskRatio {
  double risk_ratio = 0.0;
  static constexpr auto fields = std::make_tuple(core::field("risk_ratio", &RiskRatio::risk_ratio));
};

struct FloatProfit {
  double float_profit = 0.0;
  static constexpr auto fields =
      std::make_tuple(core::field("float_profit", &FloatProfit::float_profit));
};

// The market value of the option positions and the balance and risk ratio
// that count it, set when the funds are marked to the quotes.
struct MarketValue {
  double option_value = 0.0;
  double OptionValue = 0.0;
  double market_balance = 0.0;
  double market_risk_ratio = 0.0;
  static constexpr auto fields =
      std::make_tuple(core::field("option_value", &MarketValue::option_value),
                      core::field("OptionValue", &MarketValue::OptionValue),
                      core::field("market_balance", &MarketValue::market_balance),
                      core::field("market_risk_ratio", &MarketValue::market_risk_ratio));
};

// The funds record shows no key before the first funds answer: the CTP part
// is itself a group, present once a record has been merged.
struct AccountRecord {
  std::optional<ctp::CThostFtdcTradingAccountField> ctp;
  std::optional<AccountStamp> stamp;
  std::optional<RiskRatio> risk;
  std::optional<FloatProfit> profit;
  std::optional<MarketValue> market;
  static constexpr auto fields = std::make_tuple(
      core::optional_group(&AccountRecord::ctp), core::optional_group(&AccountRecord::stamp),
      core::optional_group(&AccountRecord::risk), core::optional_group(&AccountRecord::profit),
      core::optional_group(&AccountRecord::market));
};

// ---- quote record

// A depth-market-data tick completed for the trading side: the quote book and
// the snapshot book keep these.
struct QuoteRecord : ctp::CThostFtdcDepthMarketDataField {
  int price_decs = 0;
  std::string ins_class;
  static constexpr auto fields =
      core::table_cat(ctp::CThostFtdcDepthMarketDataField::fields,
                     core::make_table(core::field("price_decs", &QuoteRecord::price_decs),
                                     core::field("ins_class", &QuoteRecord::ins_class)));
};

// ---- trades and orders

struct TradeRecord : ctp::CThostFtdcTradeField {
  std::string trade_id;
  std::string FrontID_SessionID;
  static constexpr auto fields = core::table_cat(
      ctp::CThostFtdcTradeField::fields,
      core::make_table(core::field("trade_id", &TradeRecord::trade_id),
                      core::field("FrontID_SessionID", &TradeRecord::FrontID_SessionID)));
};

// An order's own trades, read as a list of trade records: shares of the records, the trade
// book's own where the order took them from it, so that an order holds no copy of its fills.
class TradeList {
 public:
  using value_type = TradeRecord;
  using Share = std::shared_ptr<const TradeRecord>;

  TradeList() = default;
  // A list of records of its own.
  TradeList(std::vector<TradeRecord> trades) {  // NOLINT: a list of trades reads as one
    trades_.reserve(trades.size());
    for (TradeRecord& t : trades) push_back(std::move(t));
  }
  void push_back(TradeRecord t) { trades_.push_back(std::make_shared<const TradeRecord>(std::move(t))); }
  void push_back(Share t) { trades_.push_back(std::move(t)); }

  std::size_t size() const { return trades_.size(); }
  bool empty() const { return trades_.empty(); }
  const TradeRecord& front() const { return *trades_.front(); }
  const TradeRecord& operator[](std::size_t i) const { return *trades_[i]; }
  // A copy of the records.
  operator std::vector<TradeRecord>() const {
    std::vector<TradeRecord> out;
    out.reserve(trades_.size());
    for (const Share& t : trades_) out.push_back(*t);
    return out;
  }

  class const_iterator {
   public:
    explicit const_iterator(std::vector<Share>::const_iterator it) : it_(it) {}
    const TradeRecord& operator*() const { return **it_; }
    const TradeRecord* operator->() const { return it_->get(); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    std::vector<Share>::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(trades_.begin()); }
  const_iterator end() const { return const_iterator(trades_.end()); }

 private:
  std::vector<Share> trades_;
};

struct TradePrice {
  double trade_price = 0.0;
  static constexpr auto fields =
      std::make_tuple(core::field("trade_price", &TradePrice::trade_price));
};

// What a backtest order came to, as its record shows it: win none and profit 0.0 for an opening
// fill; 1 (a gain) or -1 and the realised profit for a closing one.
struct OrderOutcome {
  std::optional<int> win;
  double profit = 0.0;
  static constexpr auto fields =
      std::make_tuple(core::nullable_column("win", &OrderOutcome::win),
                      core::field("profit", &OrderOutcome::profit));
};

// The order's own trades are a list of records, not a scalar: they stay out
// of the field table (and so out of order.csv) and are placed after order_id
// when the order is handed to Python.
struct OrderRecord : ctp::CThostFtdcOrderField {
  std::string order_id;
  std::optional<TradeList> trades_list;
  std::optional<TradePrice> fill;
  std::optional<OrderOutcome> outcome;  // a backtest order's only
  static constexpr auto fields =
      core::table_cat(ctp::CThostFtdcOrderField::fields,
                     core::make_table(core::field("order_id", &OrderRecord::order_id),
                                     core::optional_group(&OrderRecord::fill),
                                     core::optional_group(&OrderRecord::outcome)));
};

// ---- records kept as the front sends them

using PositionDetailRecord = ctp::CThostFtdcInvestorPositionDetailField;
using BrokerPositionRecord = ctp::CThostFtdcInvestorPositionField;
using CombineDetailRecord = ctp::CThostFtdcInvestorPositionCombineDetailField;
using CombLegRecord = ctp::CThostFtdcCombLegField;

}  // namespace velmora::korvane::trader::ledger
