#include "korvane/sessions/live/position_cache.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/sessions/live/book_lookups.h"
#include "korvane/sessions/live/position_compute.h"
#include "korvane/sessions/live/rate_lookups.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using ledger::PositionRecord;

namespace {

// Asks the market-data side for the quotes of ids (a list, even of one).
void subscribe(TraderApi& s, std::vector<std::string> ids) {
  SessionOutbox(s, 0).subscribe(std::move(ids));
}

// Fetches and caches the rates of one spread leg, as its own position would: an option's trade
// cost at its latest price (its strike without a quote) and its commission, a future's margin
// and commission. The results are not used here.
void warm_rates(TraderApi& s, const std::string& leg, bool block) {
  accounting::InstrumentCopies instruments(s.ledger);
  const ledger::InstrumentRecord* ins = instruments(leg);
  if (!ins) throw accounting::UnknownInstrument(leg);
  if (ins->is_option()) {
    std::optional<accounting::Quote> q = quotes(s)(leg);
    TradeCostQuery cost{q ? q->LastPrice : ins->StrikePrice, 0LL, std::string("1")};
    get_option_marginrate(s, leg, cost, block);
    get_option_commission(s, leg, block);
  } else {
    get_symbol_marginrate(s, leg, block);
    get_symbol_commission(s, leg, block);
  }
}

// Merges a fresh record into the cache: the cached record takes every value of the new one and
// keeps what only it has (an option's exercise rates). The caller holds data_lock.
const PositionRecord& merge(ledger::Ledger& books, const std::string& id, PositionRecord fresh) {
  PositionRecord* cached = books.Position.find(id);
  if (!cached) return books.Position.set(id, std::move(fresh));
  std::optional<ledger::StrikeRates> strike = cached->strike;
  *cached = std::move(fresh);
  if (!cached->strike) cached->strike = strike;
  return *cached;
}

}  // namespace

void prepare_position(TraderApi& s, const std::string& id, bool block) {
  bool listed;
  {
    std::lock_guard lk(s.ledger.data_lock);
    listed = s.ledger.ProductPropertyDict.contains(id);
  }
  const bool spread = accounting::is_spread(id);
  if (listed) {
    subscribe(s, {id});
    if (!spread) return;
    auto [leg1, leg2] = accounting::spread_leg_ids(id);
    subscribe(s, {leg1, leg2});
    warm_rates(s, leg1, block);
    warm_rates(s, leg2, block);
  } else if (spread) {
    std::vector<std::string> legs;
    for (std::string& leg : accounting::legs_of(id))
      if (std::find(legs.begin(), legs.end(), leg) == legs.end()) legs.push_back(std::move(leg));
    subscribe(s, legs);
    for (const std::string& leg : legs) warm_rates(s, leg, block);
  }
}

PositionRecord recompute_position(TraderApi& s, const std::string& id, bool block) {
  // The record is computed without data_lock held throughout: a fill booked meanwhile by another
  // thread, which stores its own newer record, must not be covered by this older one. A record
  // whose details changed while it was computed is computed again, a few times at most (quotes
  // mark the details too).
  constexpr int kTries = 5;
  for (int tried = 1;; ++tried) {
    std::uint64_t seen;
    {
      std::lock_guard lk(s.ledger.data_lock);
      seen = s.ledger.PositionDetailDict.generation();
    }
    PositionRecord fresh = compute_position(s, id, block);
    std::lock_guard lk(s.ledger.data_lock);
    if (tried < kTries && s.ledger.PositionDetailDict.generation() != seen) continue;
    return merge(s.ledger, id, std::move(fresh));
  }
}

PositionRecord get_position(TraderApi& s, const std::string& InstrumentID, bool block, bool ctp) {
  if (!ctp) {
    std::lock_guard lk(s.ledger.data_lock);
    if (const PositionRecord* cached = s.ledger.Position.find(InstrumentID)) return *cached;
  }
  prepare_position(s, InstrumentID, block);
  return recompute_position(s, InstrumentID, block);
}

ledger::PositionBook get_positions(TraderApi& s, bool block, bool ctp,
                                   const RefreshFailure& on_failure) {
  std::vector<std::string> held, listed;
  std::set<std::string> seen;
  {
    std::lock_guard lk(s.ledger.data_lock);
    ledger::Ledger& books = s.ledger;
    if (!ctp && !books.Position.empty()) return books.Position;
    if (books.PositionDetailDict.empty()) {
      books.Position.clear();
      return books.Position;
    }
    for (const auto& [k, r] : books.PositionDict)
      if (seen.insert(r.InstrumentID).second) held.push_back(r.InstrumentID);
    for (const std::string& id : held)
      if (books.ProductPropertyDict.contains(id)) listed.push_back(id);
  }
  subscribe(s, std::move(listed));
  for (const std::string& id : held) {
    try {
      recompute_position(s, id, block);
    } catch (const std::exception& e) {
      if (!on_failure) throw;
      on_failure(id, e);
    }
  }
  std::lock_guard lk(s.ledger.data_lock);
  return s.ledger.Position;
}

}  // namespace velmora::korvane::trader
