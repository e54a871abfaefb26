// The order sender: inserts and cancels, sent as soon as the session is logged in and the flow
// controller admits them; its answer to the waiting caller is a requests::OrderAnswer.
#pragma once

#include "core/export.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/sessions/requests/request.h"

namespace velmora::korvane::trader {

class TraderApi;

// Books the inserts the sender sent and has not yet booked, taking data_lock (as long as a user
// holds it) when there are any; before the order book is read for one of them (an order return,
// a cancel). The sender itself books them once data_lock is free: it does not wait for the lock
// while an order is queued behind them, and does not wait for a login with any unbooked.
void book_sent_inserts(TraderApi& s);

// The order as the book keeps it from the moment it is sent until its first return: the
// registered insert's order fields, with the ids of the session it went out under, status "a".
ledger::OrderRecord local_order(const requests::Request& kw);

// The sender's worker body: serves `_sendReqQryqueue_order` until its stop item.
void whilereq_order(TraderApi& s);

#ifdef VELMORA_TEST_HOOKS
// Test builds only: hook runs on the sender once an insert went out, before it is booked; none
// stops it.
using AfterInsertSent = void (*)(TraderApi& s, const requests::Request& kw);
VELMORA_API void set_after_insert_sent(AfterInsertSent hook);
// The same, run before the sent insert is recorded for booking: a return handled meanwhile finds
// no trace of it.
VELMORA_API void set_before_insert_recorded(AfterInsertSent hook);
#endif

}  // namespace velmora::korvane::trader
