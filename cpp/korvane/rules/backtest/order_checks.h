// The checks of a backtest order before it fills, whole, at once, at its price. The backtest
// applies no volume bounds, tick or exchange band: it refuses what no exchange would fill (a
// price that is no positive number, one beyond the day's limits), what it cannot book, what the
// funds cannot carry and what the position cannot close.
//
// A combination (a spread id) trades as one instrument of its own: checked against its own
// position record (on leg one's exchange) and filled into it at the order's price, with its own
// rates in leg one's contract size, as it is marked. Its legs' positions are never touched.
#pragma once

#include <cmath>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace entry = trader::entry;
namespace ledger = trader::ledger;

// A direction other than "Buy" and "Sell" names no side to fill, and an exchange other than the
// instrument's own does not list it: refused with the live order entry's message of bad
// parameters, showing the instrument's stored quote (an empty one when it has none). An
// instrument whose information names no exchange takes an order on any. The caller holds
// data_lock.
entry::Verdict check_side_and_exchange(const ledger::Ledger& books, const entry::OrderTicket& t,
                                       const ledger::InstrumentRecord& ins);

// The price an order fills at and its needs are counted at: its limit price; a market order's,
// its instrument's quote (the last price within the day's limits, else the previous settlement
// price). Refused, with the live order entry's messages: a volume under one contract; a price
// that is no number, is not positive (a spread's may be), or whose fill value (price x volume x
// contract size) is no finite number, since its money could never be booked; a price beyond the
// day's limits of the instrument's stored quote (a limit the quote lacks bounds nothing); a
// market order without a quote or without a usable price. The caller holds data_lock.
struct OrderPrice {
  double price = NAN;
  entry::Verdict refusal;
};
OrderPrice order_price(const ledger::Ledger& books, const entry::OrderTicket& t,
                       const accounting::QuoteLookup& quotes);

// An opening order: its margin (a bought option: its premium) and opening commission against
// the available funds. Any other offset, "CloseYesterday" and unknown words included: the volume
// the closed side can give, which a buy takes from the short side and a sell from the long
// side (SHFE and INE: "CloseToday" today's contracts, any other offset earlier ones).
// Makes the order's position record when it has none. Refused: an instrument (or a
// combination's leg) without an instrument record, a combination id that does not split into two
// legs. The caller holds data_lock.
entry::Verdict check_order(ledger::Ledger& books, accounting::RateSource& rates,
                           const entry::OrderTicket& t, double price);

}  // namespace velmora::korvane::backtest
