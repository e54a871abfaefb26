// The order sender: inserts and cancels, sent as soon as the session is logged in and the flow
// controller admits them; its answer to the waiting caller is a requests::OrderAnswer.
#pragma once

namespace velmora::korvane::trader {

class TraderApi;

// The sender's worker body: serves `_sendReqQryqueue_order` until its stop item.
void whilereq_order(TraderApi& s);

}  // namespace velmora::korvane::trader
