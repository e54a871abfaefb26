// The live order entry's checks that run once per leg: a combination order has two legs, any
// other order one. Each leg's own quote (the CZCE rule for a combination's legs, the cost
// price), its rates and position, then the funds for an opening order or the closable volume
// for a closing one.
#pragma once

#include "korvane/rules/entry/live_entry_books.h"
#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::entry {

// ins: the order's own instrument record. skip: the request's `ctp_error` is true, which skips
// every leg.
Verdict check_live_legs(LiveEntryBooks& books, const OrderTicket& t,
                        const ledger::InstrumentRecord& ins, bool skip);

}  // namespace velmora::korvane::trader::entry
