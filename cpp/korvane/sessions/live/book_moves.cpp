/*
 * Remembers, per instrument, the highest count at which a fill, close or combination action was
 * noted, and compares it with the count a caller gives. Marks only rise, and lock_ guards them
 * all. Comparisons are strict: a mark of 7 answers true for since 6, false for since 7.
 */
#include "korvane/sessions/live/book_moves.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "ctp/constants.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader {

namespace {

// Counts only forward: two routing threads may note out of turn.
void note(std::uint64_t& at, std::uint64_t seq) { at = std::max(at, seq); }

// A combination whose legs cannot be told is noted under its own id alone.
void note_legs(std::map<std::string, std::uint64_t>& moved, const std::string& combination,
               std::uint64_t seq) {
  note(moved[combination], seq);
  if (auto legs = market::spread_legs(combination)) {
    note(moved[legs->first], seq);
    note(moved[legs->second], seq);
  }
}

}  // namespace

void BookMoves::note_trade(const ctp::CThostFtdcTradeField& t, std::uint64_t seq) {
  std::lock_guard lk(lock_);
  note(traded_[t.InstrumentID], seq);
  // Any flag but Open counts as a close.
  if (t.OffsetFlag != ctp::THOST_FTDC_OF_Open) note(closed_[t.InstrumentID], seq);
  if (t.TradeType == ctp::THOST_FTDC_TRDT_CombinationDerived) note(combined_, seq);
}

void BookMoves::note_comb_action(const ctp::CThostFtdcCombActionField& c, std::uint64_t seq) {
  std::lock_guard lk(lock_);
  note_legs(traded_, c.InstrumentID, seq);
  note(combined_, seq);
}

bool BookMoves::traded_since(const std::string& InstrumentID, std::uint64_t since) const {
  std::lock_guard lk(lock_);
  auto it = traded_.find(InstrumentID);
  return it != traded_.end() && it->second > since;
}

bool BookMoves::combinations_moved_since(const ledger::Ledger& books, std::uint64_t since) const {
  // Copied out so that lock_ is released before data_lock is taken: a caller may already hold
  // data_lock when it takes lock_, and the opposite order here could deadlock.
  std::vector<std::string> closed;
  {
    std::lock_guard lk(lock_);
    if (combined_ > since) return true;
    for (const auto& [id, seq] : closed_)
      if (seq > since) closed.push_back(id);
  }
  if (closed.empty()) return false;
  std::set<std::string> legs;
  {
    std::lock_guard lk(books.data_lock);
    for (const auto& [id, ins] : books.ProductPropertyDict) {
      if (!market::is_spread(id)) continue;
      if (auto two = market::spread_legs(id)) {
        legs.insert(std::move(two->first));
        legs.insert(std::move(two->second));
      }
    }
    // Held details add legs of combinations the instrument book does not list.
    for (const auto& [k, c] : books.PositionCombineDetailDict) legs.insert(c.InstrumentID);
  }
  return std::any_of(closed.begin(), closed.end(),
                     [&](const std::string& id) { return legs.contains(id); });
}

}  // namespace velmora::korvane::trader
