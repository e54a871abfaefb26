// The order dispatcher: serves the user's Orderqueue one item at a time, so that an order never
// waits behind a query of the request dispatcher. "insert_order" and "cancel_order" run the
// session's order entry on the request itself; the result is answered on "ans_order_queue". An
// item that cannot be served is answered with the text of the logged message.
#include "korvane/sessions/live/dispatchers.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

void OrderOperation(TraderApi& s) {
  ServedChannel orders(s, kernel::Channel::Orders, kernel::Payload::Order);
  kernel::serve_channel(orders, s.Orderqueue, "Orderqueue");
}

}  // namespace velmora::korvane::trader
