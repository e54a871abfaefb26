// The order dispatcher: serves the user's Orderqueue one item at a time, so that an order never
// waits behind a query of the request dispatcher. "insert_order" and "cancel_order" run the
// session's order entry on the request itself; the result is answered on "ans_order_queue". An
// item that cannot be served is answered with the text of the logged message.
#include "korvane/trader/requests/dispatch_common.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::requests {

void OrderOperation(TraderApi& s) {
  serve_channel(s, Dispatcher{s.Orderqueue, Channel::Orders, desk::Payload::Order});
}

}  // namespace velmora::korvane::trader::requests
