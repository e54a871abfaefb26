// The live order entry, from the caller's request to the order port: the checks in their fixed
// order (the instrument, the keys an order must hold, its quote, its parameters, its limits or
// market bounds, self-trade, then each leg: quote, rates, position, funds or closable volume),
// the first refusal ending it; an order that passes them all goes to the port. What the checks
// need of the session they ask of LiveEntryBooks.
#pragma once

#include "core/named_values.h"
#include "korvane/rules/entry/live_entry_books.h"
#include "korvane/rules/entry/order_port.h"

namespace velmora::korvane::trader::entry {

// i: the caller's request, marked "wait_return" once its instrument is known; unfit: its values
// that were no named value (entry_request.h). A request holding text UTF-8 cannot hold under a
// key the insert reads is refused before anything is read. Throws as a read of books or the port
// throws.
EntryOutcome place_live_order(core::NamedValues& i, const core::UnfitValues& unfit,
                              LiveEntryBooks& books, OrderPort& port);

}  // namespace velmora::korvane::trader::entry
