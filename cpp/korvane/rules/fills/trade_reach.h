// For every trade, which books its lots still have to reach and whether the user is still to be
// told of it, whichever load brought it into the trade book first:
// - the start-up's own trade load: the details that start-up loads after it hold the trade's
//   lots, and its whole-book trade event tells it; its return books and tells nothing;
// - a caller's trade load: the trade is in no book of lots yet and was told as no fill; its
//   return books it in full, unless position books asked after that answer hold it;
// - its own return: booked in full when the position books loaded from the exchange do not hold
//   it; else told only (its trade event, the funds with its commission), its lots being there.
// A return that comes again changes nothing, and neither does a load of a trade booked already.
// The loads note how they brought a trade in (ledger/trade_reach.h); this decides.
#pragma once

#include <cstdint>
#include <string>

#include "korvane/rules/fills/detail_load.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

// What a trade return still has to do.
struct Due {
  // Its lots into the position books, then its events and the funds, as a fill is booked.
  bool book = false;
  // Its events and the funds' commission (a close's profit) only: the books hold its lots.
  bool tell = false;
  bool any() const { return book || tell; }
};

// What the return of a trade still has to do, the latest load of the position books being
// `load`, and held whether that load holds the return (detail_load.h). From then on the trade
// counts as booked and told, so that a return that comes again does nothing. The caller holds
// data_lock.
Due claim_return(ledger::Ledger& books, const std::string& trade_id, Held held,
                 const DetailLoad& load);

// A booking that failed took the trade out of the trade book: its return, sent again, is judged
// anew. The caller holds data_lock.
void forget_trade(ledger::Ledger& books, const std::string& trade_id);

}  // namespace velmora::korvane::trader::fills
