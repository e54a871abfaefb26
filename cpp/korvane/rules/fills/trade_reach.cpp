#include "korvane/rules/fills/trade_reach.h"

namespace velmora::korvane::trader::fills {

Due claim_return(ledger::Ledger& books, const std::string& trade_id, Held held,
                 const DetailLoad& load) {
  auto it = books.trade_reach.find(trade_id);
  if (it == books.trade_reach.end()) {
    // A trade the book holds with no record was booked straight in (a backtest's own fill).
    if (books.TradeDict.contains(trade_id)) return {};
    books.trade_reach[trade_id] = {.lots = true, .told = true};
    return held == Held::no ? Due{.book = true} : Due{.tell = true};
  }
  ledger::TradeReach& r = it->second;
  // Position books whose first query went out after the answer that brought the trade in hold
  // its lots: the exchange had it by then.
  const bool loaded_since = r.loaded_at != 0 && load.to != 0 && r.loaded_at < load.from;
  Due due;
  due.book = !r.lots && held == Held::no && !loaded_since;
  due.tell = !due.book && !r.told;
  r.lots = r.told = true;
  return due;
}

void forget_trade(ledger::Ledger& books, const std::string& trade_id) {
  books.trade_reach.erase(trade_id);
}

}  // namespace velmora::korvane::trader::fills
