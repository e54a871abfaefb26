// What a position is measured in before any lot is counted: the instrument's kind, exchange and
// strike, the contract size its prices and profits use, which detail field counts its lots, and
// the margin and commission rates it shows. The rates come from the caller's rate source, which a
// live session may answer by asking the front: the caller makes this call before it takes
// data_lock, never while holding it.
#pragma once

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::accounting {

// The id names no instrument of the instrument book (a spread: one of its legs).
struct UnknownInstrument : std::out_of_range {
  explicit UnknownInstrument(const std::string& id) : std::out_of_range(id), InstrumentID(id) {}
  std::string InstrumentID;
};

// How a spread is classed. The live session shows "COMB" with leg one's rates (an option leg's
// commission, no margin lookup when a leg is an option); a backtest takes leg one's own class and
// strike, and its symbol rates whatever the legs are. Listed: a spread valued from its legs'
// single-leg details takes exchange and class from its own instrument record: an option class
// ("CALL", "PUT") has the spread's own option rates, looked up as an option's are; any other is
// "COMB" with leg one's symbol rates (then leg two's, warmed), whatever the legs are.
enum class SpreadClass { Comb, LegOne, Listed };

// A spread's contract size: leg one's, or leg two's when leg one has none; and leg two's contract
// in units of that size (1 for legs of one size, and where either leg has no size).
struct SpreadSize {
  int VolumeMultiple = 0;
  double leg2_scale = 1.0;
};
SpreadSize spread_size(const ledger::InstrumentRecord& leg1, const ledger::InstrumentRecord& leg2);

// A spread id's two legs; std::invalid_argument when the text after its last blank does not
// split at "&" into exactly two ids.
std::pair<std::string, std::string> spread_leg_ids(const std::string& id);

struct PositionTerms {
  std::string exchange_id;    // a spread's: leg one's
  std::string ins_class;      // "CALL", "PUT", "FUTURE" or "COMB"
  double strike_price = NAN;  // an option's only
  // Details count TimeFirstVolume, the lots still open in the order they were opened, on DCE
  // and GFEX, and Volume elsewhere.
  bool time_first_volume = false;
  int VolumeMultiple = 0;   // the instrument's; a spread's as spread_size gives it
  double leg2_scale = 1.0;  // spreads only
  double margin_rate_long = 0.0;
  double margin_rate_short = 0.0;
  double margin_volume_long = 0.0;
  double margin_volume_short = 0.0;
  ledger::CommissionRates commission;
  std::optional<ledger::StrikeRates> strike;  // an option's commission carries them
};

// Which detail field counts the lots on an exchange: TimeFirstVolume on DCE and GFEX.
inline bool counts_time_first_volume(const std::string& ExchangeID) {
  return ExchangeID == "DCE" || ExchangeID == "GFEX";
}

// The terms of one id as an instrument of its own, whatever its text looks like: its own record's
// exchange, kind, strike and contract size, and its own rates by its kind. Throws
// UnknownInstrument (before any lookup) when the book does not hold the id.
PositionTerms instrument_terms(const std::string& InstrumentID, const InstrumentLookup& instruments,
                               RateSource& rates, const QuoteLookup& quotes);

// The terms of an instrument or spread id. Lookups in order: a future's margin, then its
// commission; an option's trade cost at its latest price (its strike without a quote), then its
// commission; a spread of futures: leg one's margin and commission, then leg two's (which only
// warm its rates). The margin fields are the by-money and by-volume rates when the long side has
// either (a NaN counts as having one), else the instrument's own ratios and no per-lot margin.
// Throws UnknownInstrument (before any lookup) for an id or leg the book does not hold, and
// std::invalid_argument for a malformed spread id.
PositionTerms position_terms(const std::string& InstrumentID, const InstrumentLookup& instruments,
                             RateSource& rates, const QuoteLookup& quotes,
                             SpreadClass spread_class = SpreadClass::Comb);

}  // namespace velmora::korvane::trader::accounting
