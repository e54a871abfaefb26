// A listed spread held as single legs: the position record of the spread units that the
// account's details in its two legs make up, whether or not the exchange has combined them.
//
// A long unit is one lot of leg one held long against one lot of leg two held short; a short
// unit the reverse. The units are as many as both legs cover on a side; today's units pair only
// the legs' lots opened today, the rest are earlier ones. Each side is priced by taking its legs'
// lots in order of opening price (best_price: the most favourable spread first, leg one's cheapest
// long lots against leg two's dearest short lots, and the reverse for the short side; otherwise
// the least favourable), and marked to the legs' best prices when both legs' quotes are usable
// market prices.
//
// The rule reads no session: the caller copies the legs' details and quotes (leg_details and
// leg_quotes below, under data_lock) and gives the terms and the frozen volumes it looked up
// before; the form over a ledger and a rate source does all of that.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::combinations {

using ledger::PositionDetailRecord;
using ledger::PositionRecord;
using ledger::QuoteRecord;

// Copies of what one valuation reads of the books.
struct LegBooks {
  std::string TradingDay;
  // Each leg's details that hold lots in the counted field, of either direction and any trade
  // type, in book order.
  std::vector<PositionDetailRecord> leg1, leg2;
};

// The lots a detail holds in the field the spread's exchange counts.
inline int lots_of(const PositionDetailRecord& d, bool time_first_volume) {
  return time_first_volume ? d.TimeFirstVolume : d.Volume;
}

// A leg's details by opening price; equal prices keep their book order in either direction.
std::vector<PositionDetailRecord> by_open_price(std::vector<PositionDetailRecord> d,
                                                bool ascending);

// The copies for the spread's legs. The caller holds data_lock.
LegBooks leg_details(const ledger::Ledger& books, const std::string& leg1, const std::string& leg2,
                     bool time_first_volume);

// The legs' latest quotes, none where a leg has not been quoted.
struct LegQuotes {
  std::optional<QuoteRecord> leg1, leg2;
};

// Copies of the legs' quotes. The caller holds data_lock.
LegQuotes leg_quotes(const ledger::Ledger& books, const std::string& leg1, const std::string& leg2);

// The spread's position record: volumes, prices and floating profits from the legs, the rest
// from the terms (SpreadClass::Listed) and the frozen volumes. No margin is counted and the
// position profits stay NaN: the units are virtual.
PositionRecord comb_position(const std::string& InstrumentID,
                             const accounting::PositionTerms& terms, const LegBooks& legs,
                             const LegQuotes& quotes, bool best_price,
                             const accounting::FrozenPos& frozen);

// The same over a ledger (`_get__comb_position`): the spread's terms through the rate source (a
// live session's may ask the front), taken without data_lock; the legs' details and quotes copied
// under it; the frozen close volumes last. Nothing is cached: every call reads the books afresh.
// Throws std::invalid_argument for an id that does not name two legs and
// accounting::UnknownInstrument for a spread or leg id the instrument book does not hold.
PositionRecord comb_position(const ledger::Ledger& books, accounting::RateSource& rates,
                             const accounting::QuoteLookup& quotes, const std::string& InstrumentID,
                             bool best_price);

}  // namespace velmora::korvane::trader::combinations
