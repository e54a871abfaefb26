// The commission and margin rates of one instrument as a live session gets them: from the
// instrument record, into which the answer consumer merges every rate answer of the front, or,
// on a miss and when the caller allows it (block), by one query to the front, whose own outcome
// and answer the caller waits for (its request number keys them, so callers that overlap never
// take each other's answers).
//
// What is cached: the answered rates, and zeros once the front has answered that it has none for
// the instrument (an empty last answer). A failure (the send refused, an error answer, no answer
// in time, the front lost, the session closing) is logged and answered with zeros, but not
// cached: the next lookup asks again.
//
// data_lock guards only each read of and merge into the instrument record and the log line; no
// lock is held while a lookup waits for the front. A lookup with block true must therefore not run
// on the query sender's or the answer consumer's thread, which it would wait for.
//
// A lookup answers none where the caller gets zeros: block false and nothing cached, a failure,
// or an instrument the instrument book does not hold (nothing is asked about it).
#pragma once

#include <optional>
#include <string>

#include "core/value.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader {

class TraderApi;

// The margin-rate record: the four rates of the speculation hedge flag and the instrument's own
// two ratios, read from its record at every call (0 for an instrument without record).
struct SymbolMargin {
  std::optional<ledger::MarginRates> rates;
  double LongMarginRatio = 0.0;
  double ShortMarginRatio = 0.0;
};

std::optional<ledger::CommissionRates> get_symbol_commission(TraderApi& s,
                                                             const std::string& InstrumentID,
                                                             bool block);
SymbolMargin get_symbol_marginrate(TraderApi& s, const std::string& InstrumentID, bool block);

// An option's commission rates with its two exercise rates. The futures commission answer fills
// the same six rates, so an option record may hold them without the exercise rates: those then
// stay none (zeros).
ledger::OptionCommRates get_option_commission(TraderApi& s, const std::string& InstrumentID,
                                              bool block);

// The prices and hedge flag a trade-cost query is asked with, as the caller gave them; a value
// the query's record cannot take raises when the query is built, and nothing is sent. The trade
// cost is cached per option whatever it was asked at.
struct TradeCostQuery {
  core::Value InputPrice = 0LL;
  core::Value UnderlyingPrice = 0LL;
  core::Value HedgeFlag = std::string("1");
};
std::optional<ledger::OptionTradeCost> get_option_marginrate(TraderApi& s,
                                                             const std::string& InstrumentID,
                                                             const TradeCostQuery& q, bool block);

}  // namespace velmora::korvane::trader
