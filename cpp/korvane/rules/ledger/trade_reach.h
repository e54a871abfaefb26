// What became of a trade of the trade book: whether its lots are in the position books, and
// whether the user was told of it. The loads of the trade book note here how they brought it in;
// fills/trade_reach.h decides from it, for each trade return, what is still to be booked and told.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace velmora::korvane::trader::ledger {

struct TradeReach {
  // Its lots are in the details and the combination details: booked by its return, or held by
  // position books loaded after the exchange had it.
  bool lots = false;
  // The user has had it in a trade event: its fill's own, or a start-up's whole-book event.
  bool told = false;
  // The router's count of the answer of the first caller's trade load that brought it in (0:
  // none): position books asked after that answer hold its lots.
  std::uint64_t loaded_at = 0;
};

using TradeReachBook = std::unordered_map<std::string, TradeReach>;

// A load of the trade book took the trade in; answered_at: the router's count of its answer.
// with_details: a start-up's own load, whose position details, loaded after it, hold the trade,
// and whose whole-book trade event tells it. Any other load (a caller's) books no lots and tells
// no fill. The caller holds data_lock.
void note_trade_load(TradeReachBook& book, const std::string& trade_id, std::uint64_t answered_at,
                     bool with_details);

}  // namespace velmora::korvane::trader::ledger
