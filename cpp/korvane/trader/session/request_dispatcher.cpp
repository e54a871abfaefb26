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

#include "korvane/trader/session/dispatchers.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace {

// Ids of a Subscribe or UnSubscribe value: a list or tuple of texts, or one text.
std::vector<std::string> ids_of(nb::handle v) {
  auto text = [](nb::handle h) {
    Py_ssize_t size = 0;
    const char* s = PyUnicode_AsUTF8AndSize(h.ptr(), &size);
    if (!s) throw nb::python_error();
    return std::string(s, static_cast<std::size_t>(size));
  };
  std::vector<std::string> ids;
  if (PyUnicode_Check(v.ptr())) {
    ids.push_back(text(v));
  } else if (PyList_CheckExact(v.ptr()) || PyTuple_CheckExact(v.ptr())) {
    for (nb::handle i : v) {
      if (!PyUnicode_Check(i.ptr())) throw nb::type_error("instrument ids must be text");
      ids.push_back(text(i));
    }
  } else {
    throw nb::type_error("instrument ids must be a list of texts");
  }
  return ids;
}

void subscribe(TraderApi& s, nb::handle ids_value, nb::handle dict) {
  std::vector<std::string> ids = ids_of(ids_value);
  nb::object chan = s.Subscribequeue.get();
  if (chan.is_none()) return;
  chan.attr("put")(dict);
  nb::gil_scoped_release unlocked;
  std::lock_guard lk(s.ledger.data_lock);
  for (const std::string& id : ids) std::erase(s.ledger.UnsubQuote, id);
}

void unsubscribe(TraderApi& s, nb::handle ids_value) {
  std::vector<std::string> ids = ids_of(ids_value);
  nb::object chan = s.Subscribequeue.get();
  if (chan.is_none()) return;
  std::vector<std::string> chosen;
  {
    nb::gil_scoped_release unlocked;
    std::lock_guard lk(s.ledger.data_lock);
    // A held instrument keeps its quotes: its position is marked to them.
    for (const std::string& id : ids)
      if (s.ledger.Quote.contains(id) && !s.ledger.Position.contains(id)) chosen.push_back(id);
  }
  if (chosen.empty()) return;
  nb::list sel;
  for (const std::string& id : chosen) sel.append(nb::str(id.data(), id.size()));
  nb::dict msg;
  msg["UnSubscribe"] = sel;
  chan.attr("put")(msg);
  nb::gil_scoped_release unlocked;
  std::lock_guard lk(s.ledger.data_lock);
  for (const std::string& id : chosen) {
    s.ledger.Quote.erase(id);
    s.ledger.DepthMarketData.erase(id);
    std::vector<std::string>& unsub = s.ledger.UnsubQuote;
    if (std::find(unsub.begin(), unsub.end(), id) == unsub.end()) unsub.push_back(id);
  }
}

// Reqqueue: the subscriptions first, which are never answered (Subscribe wins over
// UnSubscribe), then the operations.
class Requests final : public ServedChannel {
 public:
  explicit Requests(TraderApi& s)
      : ServedChannel(s, desk::Channel::Requests, desk::Payload::Answer) {}

  std::optional<desk::OpResult> serve(desk::RequestItem& item, nb::handle dict) override {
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
  desk::serve_channel(requests, s.Reqqueue);
}

}  // namespace velmora::korvane::trader
