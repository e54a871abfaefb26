// The query sender's work on one request, for the request engine's own use.
#pragma once

#include "korvane/trader/requests/queued_item.h"

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::korvane::trader::requests {

// Sends a query on the calling thread and waits for its last answer, when the session is logged
// in, its query sender runs, the road is free with nothing queued and the front's request limits
// let it go now; false, having done nothing, otherwise.
bool send_now(TraderApi& s, const QueuedItem& q);

}  // namespace velmora::korvane::trader::requests
