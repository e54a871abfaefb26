// The request engine's entry: completing, numbering, registering and queueing a request for its
// sender (request_table.h has the requests). The engine's own state is the session's
// requests::Engine; the senders are live_query_sender.h and order_sender.h.
#pragma once

#include <string>
#include <string_view>

#include "core/export.h"
#include "korvane/sessions/requests/request.h"

namespace velmora::korvane::trader {

class TraderApi;

// Completes kw, numbers and registers it and queues it for its sender. A name outside the table,
// or a rate query whose rate is cached, only sets reqfuncname. Throws on a missing key or a bad
// value; what was done by then stays done.
VELMORA_API void sendreq(TraderApi& s, const std::string& reqfuncname,
                         const requests::RequestPtr& kw);
// sendreq as a user calls it: its waits for data_lock bounded by the request's own time-out (the
// order answer time-out for an insert or a cancel, else the query answer time-out); when one gives
// up, nothing was queued, and the line " -<request>:等待超时已撤回,未发送,参数:{...}" says so.
VELMORA_API void user_sendreq(TraderApi& s, const std::string& reqfuncname,
                              const requests::RequestPtr& kw);
// sendreq for a caller that waits for its query (wait_return set): when no other query is queued
// or on the road, the caller's own thread sends it and waits for its answers, as the query
// sender would, and its outcome is posted when this returns; otherwise the query is queued.
// Never from the query-answer consumer, whose answers such a wait needs.
VELMORA_API void sendreq_waiting(TraderApi& s, const std::string& reqfuncname,
                                 const requests::RequestPtr& kw);
// Sends the session's own request kw once more: a copy under a new number, keyed by kw's ids,
// queued for its sender (ahead, as kw was, when it is a start-up request). Never waits for
// data_lock: the query sender may call it.
void resend(TraderApi& s, const requests::Request& kw);
// True when request n is registered and is the one the query sender has on the road.
VELMORA_API bool local_req(TraderApi& s, int nRequestID, std::string_view req = "req");
// Builds the exercise request record and sends nothing.
VELMORA_API void ReqExecOrderInsert(TraderApi& s);

#ifdef VELMORA_TEST_HOOKS
// Test builds only: hook runs on the registering thread once a request is numbered, before it is
// registered and queued; none stops it.
using AfterNumbering = void (*)(TraderApi& s, const requests::Request& kw);
VELMORA_API void set_after_numbering(AfterNumbering hook);
#endif

}  // namespace velmora::korvane::trader
