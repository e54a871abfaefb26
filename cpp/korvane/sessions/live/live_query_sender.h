// The query sender: one query of the session on the road at a time.
#pragma once

#include "korvane/sessions/live/queued_item.h"

namespace velmora::korvane::trader {

class TraderApi;

// Sends a query on the calling thread and waits for its last answer, when the session is logged
// in, its query sender runs, the road is free with nothing queued and the front's request limits
// let it go now; false, having done nothing, otherwise.
bool send_now(TraderApi& s, const QueuedItem& q);

// The front was lost: reported by a disconnection, or found by a send (reported false) in
// connection generation `generation`. Queries wait for the next login from now on.
void lost_front(TraderApi& s, int generation, bool reported);

// The sender's worker body: serves `_sendReqQryqueue` until its stop item.
void whilereq(TraderApi& s);

}  // namespace velmora::korvane::trader
