/*
 * Computes the position record of one instrument or spread. Terms, rates and frozen volumes are
 * gathered first without holding data_lock, since a rate lookup may wait for the front. The lock
 * is then taken once for the spread quote, the ledger's records and the final calculation.
 */
#include "korvane/trader/session/position_compute.h"

#include <mutex>
#include <optional>

#include "korvane/trader/accounting/positions.h"
#include "korvane/trader/market/spread_quote.h"
#include "korvane/trader/session/book_lookups.h"
#include "korvane/trader/session/money_operations.h"
#include "korvane/trader/session/rate_lookups.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace {

// The session's rate lookups as the position terms take them; with block false nothing is asked
// of the front.
accounting::PositionRates position_rates(TraderApi& s, bool block) {
  accounting::CommissionSource commission = commission_source(s, block);
  accounting::MarginSource margin = margin_source(s, block);
  // The option commission lookup keeps a reference to the session, so the returned rates must not
  // outlive it.
  return {margin.futures, commission.futures, margin.option_cost,
          [&s, block](const std::string& id) { return get_option_commission(s, id, block); }};
}

}  // namespace

accounting::PositionTerms position_terms_of(TraderApi& s, const std::string& InstrumentID,
                                            bool block, accounting::SpreadClass c) {
  InstrumentCopies instruments(s);
  return accounting::position_terms(InstrumentID, instruments.lookup(), position_rates(s, block),
                                    quotes(s), c);
}

ledger::PositionRecord compute_position(TraderApi& s, const std::string& InstrumentID, bool block) {
  const accounting::PositionTerms terms = position_terms_of(s, InstrumentID, block);
  const accounting::FrozenPos frozen = get_frozen_pos(s, InstrumentID);
  std::lock_guard lk(s.ledger.data_lock);
  std::optional<market::SpreadQuote> spread_quote;
  // An id containing & is taken as a spread, with a quote made from its two legs and leg2_scale.
  // For any other id spread_quote stays empty.
  if (InstrumentID.find('&') != std::string::npos) {
    auto [leg1, leg2] = accounting::spread_leg_ids(InstrumentID);
    spread_quote = market::spread_quote_of(s.ledger, leg1, leg2, terms.leg2_scale);
  }
  // The lock is still held here because position_source is given the ledger itself, not a copy.
  return accounting::compute_position(
      InstrumentID, terms, accounting::position_source(s.ledger, InstrumentID, spread_quote),
      frozen);
}

}  // namespace velmora::korvane::trader
