// The query-answer consumer: the body of the session's worker `sendrsp`.
#pragma once

namespace velmora::korvane::trader {

class TraderApi;

// Takes the answers the router posts on _sendOnRspqueue, in arrival order,
// until the stop item "exception": logs refused and empty answers, hands the
// rest to their handlers over the session's ledger, and hands each answer
// back to the query sender.
void checkrsp(TraderApi& api);

}  // namespace velmora::korvane::trader
