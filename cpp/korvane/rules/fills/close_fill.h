// Closing fills of single-leg orders: a trade that closes takes its volume from the open details
// of the opposite direction, in the close-matching order, by each exchange's rules:
//
//   SHFE, INE   one pass over Volume; close-today "3" takes only today's details, "1" and "4"
//               only earlier ones, force close "2", "5" and "6" any, every other flag none.
//   CFFEX       one pass over Volume, any open date.
//   DCE, GFEX   a pass over TimeFirstVolume of single and leg details (profits only), a pass over
//               Volume of single details (margins only), then what remains from combination
//               details and their leg details (margins only). The lots the first pass takes, the
//               oldest, are those whose profit the close books; the lots held are counted by
//               TimeFirstVolume too, so close and position profit add up to the whole result.
//   CZCE        the pass over single details (margins and profits), then combination details
//               (margins and profits).
//   other       nothing.
//
// Released margins and position profits are rescaled to what each record keeps (a leg detail's
// margin too, unless the session clears it); the close
// profit is booked by date (against the open price for today's lots, the last settlement price
// for earlier ones) and by trade (against the open price), at this trade's own price and its
// instrument's own multiplier; an option books no profit. The caller holds data_lock around the
// close and the release of the other legs that follows it (release_legs.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

// What a close leaves for the release and for its caller's log.
struct CloseOutcome {
  // The volume that no record absorbed (after the last pass that ran); the whole trade's when
  // nothing qualifies or the exchange or flag closes nothing.
  int unmatched = 0;
  // The combinations whose traded side lost volume, first touched first, each with the LegID of
  // its other side; and the volume taken from their traded sides, which the other sides release.
  std::vector<std::pair<std::string, int>> ComTradeIDs;
  int release_volume = 0;
  // Of the unmatched volume, the lots that leg details hold with no combination record to close
  // them through (the combination book does not hold their combination): they stay where they
  // are, and the books are no longer the exchange's.
  int uncombined = 0;
  // Records passed over because their figures cannot be divided (a leg detail of 0 lots under a
  // combination that still holds some, a missing leg detail), one line each.
  std::vector<std::string> skipped;
};

// Closes trade t (OffsetFlag not "0", TradeType not "4") of instrument ins against the books.
// TradingDay tells today's details from earlier ones. instruments answers the close order of
// combination details (a combination it cannot rank closes at the default priority). Throws
// std::invalid_argument, before any record changes, when a candidate's open day or trade number
// does not read.
// Where a session's closes differ from the live one's.
struct CloseTerms {
  bool settle = true;             // each detail closed takes the trade price as SettlementPrice
  // A leg detail closed through its combination keeps no margin; else the margin of the lots it
  // still holds.
  bool clear_leg_margin = false;
};

CloseOutcome close_fill(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                        const ledger::InstrumentBook& instruments, const ledger::TradeRecord& t,
                        const ledger::InstrumentRecord& ins, const std::string& TradingDay,
                        CloseTerms terms = {});

// The close profit of q lots of detail d at price P with multiplier M, added to its two figures.
// Shared with the closes of combination orders.
void book_close_profit(ledger::PositionDetailRecord& d, int q, double P, double M,
                       const std::string& TradingDay);

}  // namespace velmora::korvane::trader::fills
