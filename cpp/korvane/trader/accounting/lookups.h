// What the money rules ask of their caller: the instrument records and the rates and quotes of
// the instruments involved. The rules never query anything themselves; a live session answers
// these from its books and, where it may, from the trading front, a backtest from its own books.
// A rule looks up each instrument's rates once per call, and only the figures it really needs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "korvane/trader/ledger/records.h"

namespace velmora::korvane::trader::accounting {

using ledger::CombineDetailRecord;
using ledger::CommissionRates;
using ledger::InstrumentRecord;
using ledger::MarginRates;
using ledger::OptionTradeCost;
using ledger::OrderRecord;
using ledger::TradeRecord;

// The instrument record of an id, or nullptr when the instrument book has none. The pointer must
// stay valid until the rule returns: point into the book while holding its lock for the whole
// call, or into a copy the lookup keeps.
using InstrumentLookup = std::function<const InstrumentRecord*(const std::string& id)>;

// Commission rates of one instrument: zeros when none can be had.
using CommissionLookup = std::function<CommissionRates(const std::string& id)>;

// Futures (and spread legs) and options keep their commission rates apart.
struct CommissionSource {
  CommissionLookup futures;
  CommissionLookup options;
};

// The four margin rates of one instrument (speculation), zeros when none can be had. The
// instrument's own LongMarginRatio and ShortMarginRatio come from its instrument record.
using MarginLookup = std::function<MarginRates(const std::string& id)>;

// The trade cost of one option. The price is the one a query would be asked at; a cached trade
// cost serves every price.
using TradeCostLookup = std::function<OptionTradeCost(const std::string& id, double InputPrice)>;

// The latest quote of an instrument, or none when it cannot be had.
using Quote = ctp::CThostFtdcDepthMarketDataField;
using QuoteLookup = std::function<std::optional<Quote>(const std::string& id)>;

}  // namespace velmora::korvane::trader::accounting
