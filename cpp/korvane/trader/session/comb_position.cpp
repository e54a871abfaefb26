/*
 * Builds the position record of a two-legged spread. get_comb_position checks the id, subscribes
 * to the quotes and looks up the rates of both legs, then hands over to comb_position. That
 * function copies what it needs from the ledger in short locked stretches and does the final
 * calculation on the copies with data_lock released.
 */
#include "korvane/trader/session/comb_position.h"

#include <mutex>
#include <utility>

#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/trader/combinations/comb_position.h"
#include "korvane/trader/session/book_lookups.h"
#include "korvane/trader/session/money_operations.h"
#include "korvane/trader/session/position_compute.h"
#include "korvane/trader/session/rate_lookups.h"
#include "korvane/trader/session/session_outbox.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace {

// Gives a copy instead of the ledger's pointer, so the quote stays usable after data_lock is
// released. Call it with the lock held; an id without a quote gives nullopt.
std::optional<ledger::QuoteRecord> quote_copy(const ledger::Ledger& b, const std::string& id) {
  const ledger::QuoteRecord* q = b.Quote.find(id);
  return q ? std::optional(*q) : std::nullopt;
}

}  // namespace

ledger::PositionRecord comb_position(TraderApi& s, const std::string& InstrumentID, bool best_price,
                                     bool block) {
  auto [leg1, leg2] = accounting::spread_leg_ids(InstrumentID);
  // The legs' quotes are taken once, before any lookup may wait for the front.
  combinations::LegQuotes quotes_now;
  {
    std::lock_guard lk(s.ledger.data_lock);
    quotes_now = {quote_copy(s.ledger, leg1), quote_copy(s.ledger, leg2)};
  }
  InstrumentCopies instruments(s);
  const accounting::PositionTerms terms =
      accounting::position_terms(InstrumentID, instruments.lookup(), position_rates(s, block),
                                 quotes(s), accounting::SpreadClass::Listed);
  combinations::LegBooks legs;
  {
    // The lock is taken a second time because time_first_volume comes from the terms, and those
    // are worked out without the lock.
    std::lock_guard lk(s.ledger.data_lock);
    legs = combinations::leg_details(s.ledger, leg1, leg2, terms.time_first_volume);
  }
  const accounting::FrozenPos frozen = get_frozen_pos(s, InstrumentID);
  return combinations::comb_position(InstrumentID, terms, legs, quotes_now, best_price, frozen);
}

std::optional<ledger::PositionRecord> get_comb_position(TraderApi& s,
                                                        const std::string& CombInstrumentID,
                                                        bool best_price, bool block) {
  if (CombInstrumentID.empty()) return std::nullopt;
  {
    std::lock_guard lk(s.ledger.data_lock);
    const ledger::InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(CombInstrumentID);
    // An unknown id and a known instrument of another class end the same way: a log line and
    // nullopt, before anything is subscribed.
    if (!ins || ins->ProductClass != ctp::THOST_FTDC_PC_Combination) {
      s.log(core::now_str() + " -不支持的合约持仓" + CombInstrumentID + "\n");
      return std::nullopt;
    }
  }
  auto [leg1, leg2] = accounting::spread_leg_ids(CombInstrumentID);
  // The combination first, even when it or its legs are quoted already: the market-data side
  // drops what it quotes.
  SessionOutbox(s, 0).subscribe({CombInstrumentID, leg1, leg2});
  // The returned rates are dropped here; comb_position makes its own rate lookups afterwards.
  for (const std::string* leg : {&leg1, &leg2}) {
    get_symbol_marginrate(s, *leg, block);
    get_symbol_commission(s, *leg, block);
  }
  return comb_position(s, CombInstrumentID, best_price, block);
}

}  // namespace velmora::korvane::trader
