// Tick enrichment: a depth-market-data tick made into the trading side's
// quote record. Its producer clears the prices that no volume stands behind
// (volume_zero); the completion then adds what the rest of the trading side
// reads. The query-answer consumer completes the snapshots it is answered,
// and the quote thread and the backtest complete their ticks the same way.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/rules/market/calendar.h"

namespace velmora::korvane::trader::market {

using ledger::InstrumentRecord;
using ledger::QuoteRecord;

// The prices a tick may lose for want of volume: the day prices first, then
// the book levels in the order they are tested (BidPrice1, AskPrice1,
// BidPrice2, ... AskPrice5).
inline constexpr const char* kVolumePrices[17] = {
    "LastPrice", "AveragePrice", "OpenPrice", "ClosePrice", "HighestPrice", "LowestPrice",
    "Turnover",  "BidPrice1",    "AskPrice1", "BidPrice2",  "AskPrice2",    "BidPrice3",
    "AskPrice3", "BidPrice4",    "AskPrice4", "BidPrice5",  "AskPrice5"};
// The volumes of the book levels, in the same order as their prices above.
inline constexpr const char* kLevelVolumes[10] = {
    "BidVolume1", "AskVolume1", "BidVolume2", "AskVolume2", "BidVolume3",
    "AskVolume3", "BidVolume4", "AskVolume4", "BidVolume5", "AskVolume5"};

// Which of kVolumePrices become NaN: the day prices when nothing traded
// (Volume 0), and each book level's price when its volume is 0. Bit i stands
// for kVolumePrices[i].
std::uint32_t prices_without_volume(double Volume, const double (&level_volumes)[10]);

// No trade yet: no day prices (LastPrice, AveragePrice, OpenPrice,
// ClosePrice, HighestPrice, LowestPrice, Turnover); and a book level without
// volume has no price. Prices become NaN; volumes stay as they are.
void volume_zero(ctp::CThostFtdcDepthMarketDataField& q);

// The average traded price: Turnover / Volume, by the contract multiplier
// too except on CZCE, whose turnover the front quotes per unit already
// (czce_per_unit false: recorded quotes, whose turnover is by contract on
// every exchange). NaN when nothing traded or the turnover is 0.
double average_price(const ctp::CThostFtdcDepthMarketDataField& q, int VolumeMultiple,
                     bool czce_per_unit = true);

// "CALL", "PUT", "COMB" (a combination instrument that is no option; with
// combinations false it counts as "FUTURE", as recorded quotes class it) or
// "FUTURE" for everything else.
const char* quote_class(const InstrumentRecord& ins, bool combinations = true);

// Completes q in place: AveragePrice, TradingDay, price_decs, ins_class,
// ActionDay (the local date of now) and, when it came empty, UpdateTime (the
// local time of now). `own` is the tick's instrument record, which gives its
// class; `sizing` the record whose contract multiplier and price tick the
// tick is measured in (a spread's first leg; otherwise `own` again).
void complete_quote(QuoteRecord& q, const InstrumentRecord& own, const InstrumentRecord& sizing,
                    const std::string& TradingDay, const LocalStamp& now);
void complete_quote(QuoteRecord& q, const InstrumentRecord& own, const InstrumentRecord& sizing,
                    const std::string& TradingDay, std::time_t now);

// The records a tick is measured by. A tick without an instrument record, a
// spread whose first leg has none, and a spread id that does not name
// exactly two legs cannot be completed: `problem` says why.
struct Measure {
  const InstrumentRecord* own = nullptr;
  const InstrumentRecord* sizing = nullptr;                 // own, or a spread's first leg
  std::optional<std::pair<std::string, std::string>> legs;  // a spread's
  std::string problem;
  bool ok() const { return problem.empty(); }
};
Measure measure_of(const std::string& InstrumentID, const ledger::InstrumentBook& instruments);

// The whole completion of a tick measured by m (which must be ok): the
// exchange ids of its instrument record, a spread's last price from its
// legs' stored quotes (kept as it came while either leg has none), then
// complete_quote.
void complete_tick(QuoteRecord& q, const Measure& m, const ledger::QuoteBook& quotes,
                   const std::string& TradingDay, const LocalStamp& now);

// A stored spread's last price after one of its legs moved: the spread
// last-price rule over the legs' stored quotes; none while either has none.
std::optional<double> spread_last_price(const std::pair<std::string, std::string>& legs,
                                        const ledger::QuoteBook& quotes);

}  // namespace velmora::korvane::trader::market
