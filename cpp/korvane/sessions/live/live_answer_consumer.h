// The query-answer consumer: the body of the session's worker `sendrsp`.
#pragma once

namespace velmora::korvane::trader {

class TraderApi;

// Takes the answers the router posts on _sendOnRspqueue, in arrival order,
// until the stop item "exception": logs refused and empty answers, hands the
// rest to their handlers over the session's ledger, and tells the query sender
// of them (of records of one answer that had come one after another, the
// later ones).
void checkrsp(TraderApi& api);

}  // namespace velmora::korvane::trader
