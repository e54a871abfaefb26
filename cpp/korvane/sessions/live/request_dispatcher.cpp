// The request dispatcher: serves the user's Reqqueue one item at a time. Subscription requests
// pass on to the market-data side; an operation request runs the operation of that name from the
// operations table with its parameters read from the request and is answered on "ans_queue". A
// request that cannot be served (not a dict, no or unknown reqfuncname, an operation not built, a
// missing key, an error inside the operation) is answered with the text of the logged message;
// the dispatcher goes on with the next item.
#include <nanobind/nanobind.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/gil.h"
#include "korvane/kernel/unsubscription.h"
#include "korvane/sessions/live/dispatchers.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace {

void subscribe(TraderApi& s, nb::handle ids_value, nb::handle dict) {
  std::vector<std::string> ids = kernel::subscription_ids(ids_value);
  nb::object chan = s.Subscribequeue.get();
  if (chan.is_none()) return;
  chan.attr("put")(dict);
  core::GilUnlocked unlocked;
  std::lock_guard lk(s.ledger.data_lock);
  for (const std::string& id : ids) std::erase(s.ledger.UnsubQuote, id);
}

void unsubscribe(TraderApi& s, nb::handle ids_value) {
  kernel::pass_unsubscription(s.ledger, s.Subscribequeue.get(), kernel::subscription_ids(ids_value),
                            [&](const std::string& id) {
                              s.ledger.Quote.erase(id);
                              s.ledger.DepthMarketData.erase(id);
                            });
}

// Reqqueue: the subscriptions first, which are never answered (Subscribe wins over
// UnSubscribe), then the operations.
class Requests final : public ServedChannel {
 public:
  explicit Requests(TraderApi& s)
      : ServedChannel(s, kernel::Channel::Requests, kernel::Payload::Answer) {}

  std::optional<kernel::OpResult> serve(kernel::RequestItem& item, nb::handle dict) override {
    if (item.Subscribe) {
      subscribe(s_, item.Subscribe.ptr(), dict);
      return std::nullopt;
    }
    if (item.UnSubscribe) {
      unsubscribe(s_, item.UnSubscribe.ptr());
      return std::nullopt;
    }
    return ServedChannel::serve(item, dict);
  }
};

}  // namespace

void ReqOperation(TraderApi& s) {
  Requests requests(s);
  kernel::serve_channel(requests, s.Reqqueue);
}

}  // namespace velmora::korvane::trader
