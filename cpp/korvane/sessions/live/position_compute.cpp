/*
 * Runs the accounting rules on a live session: each function builds a LiveRates for that one call
 * and passes it, with the session's ledger and quotes, to its accounting namesake.
 */
#include "korvane/sessions/live/position_compute.h"

#include "korvane/rules/accounting/position_compute.h"
#include "korvane/sessions/live/book_lookups.h"
#include "korvane/sessions/live/live_rates.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

accounting::PositionTerms position_terms_of(TraderApi& s, const std::string& InstrumentID,
                                            bool block, accounting::SpreadClass c) {
  LiveRates rates(s, block);
  return accounting::position_terms_of(s.ledger, rates, quotes(s), InstrumentID, c);
}

// The record is only returned, not stored: recompute_position merges it under data_lock, and calls
// again if the position details changed meanwhile, five tries at most.
ledger::PositionRecord compute_position(TraderApi& s, const std::string& InstrumentID, bool block) {
  LiveRates rates(s, block);
  return accounting::compute_position(s.ledger, rates, quotes(s), InstrumentID);
}

}  // namespace velmora::korvane::trader
