// Result delivery: every answer and event reaches the user's Notify channels through ReqBack, as
// a native message that becomes a fresh Python object when the user takes it, so the user never
// shares a live book entry with the session's threads and no worker copies Python objects.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string_view.h>

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/session/trader_api.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

namespace {

// A payload handed in from Python: a deep copy taken at the call, given to the first reader,
// and copied again for any later one.
class PyPayload final : public linkwell::NativeMessage {
 public:
  explicit PyPayload(nb::object copy) : copy_(std::move(copy)) {}
  nb::object to_python() const override {
    if (!taken_.exchange(true)) return copy_.get();
    return deep_copy(copy_.get());
  }
  static nb::object deep_copy(nb::handle data) {
    return nb::module_::import_("copy").attr("deepcopy")(data);
  }

 private:
  linkwell::PyRef copy_;
  mutable std::atomic<bool> taken_{false};
};

// A channel the user did not give: that delivery is skipped, and the first time for each key
// the log says why. GIL held; the log is written without it.
void report_missing(TraderApi& s, const char* key) {
  if (!s.requests_->first_missing(key)) return;
  std::string line = core::now_str() + " -Notify中没有" + key + ",结果未送达,此后同类结果均不送达\n";
  nb::gil_scoped_release unlocked;
  s.log(line);
}

const char* route_key(Route route, bool quote) {
  switch (route) {
    case Route::Event:
      return quote ? "quote_queue" : "rtn_queue";
    case Route::Order:
      return "ans_order_queue";
    case Route::Answer:
      break;
  }
  return "ans_queue";
}

}  // namespace

void put_on_user_channel(nb::handle chan, const linkwell::NativePtr& payload) {
  linkwell::ThreadChan* native = nullptr;
  if (nb::try_cast<linkwell::ThreadChan*>(chan, native) && native) {
    nb::object keep = nb::borrow(chan);
    nb::gil_scoped_release unlocked;
    native->put_native(payload);
    return;
  }
  chan.attr("put")(payload->to_python());
}

void ReqBack(TraderApi& s, const linkwell::NativePtr& payload, Route route, bool quote) {
  nb::gil_scoped_acquire gil;
  nb::object notify = s.Notify_.get();
  if (!notify.is_valid() || notify.is_none()) return;
  auto has = [&](const char* key) { return nb::cast<bool>(notify.attr("__contains__")(key)); };
  // Events reach the user only through "rtn_queue"; query answers only when "ans_queue" is given.
  if (route == Route::Event && !has("rtn_queue")) return;
  if (route == Route::Answer && !has("ans_queue")) return;
  const char* key = route_key(route, quote);
  if (route != Route::Answer && !has(key)) return report_missing(s, key);
  put_on_user_channel(notify[key], payload);
}

void ReqBack(TraderApi& s, nb::handle data, nb::handle rtn) {
  Route route = Route::Answer;
  if (rtn.is(Py_True)) {
    route = Route::Event;
  } else if (nb::isinstance<nb::str>(rtn) && nb::cast<std::string_view>(rtn) == "order") {
    route = Route::Order;
  }
  bool quote = route == Route::Event && nb::hasattr(data, "__contains__") &&
               nb::cast<bool>(data.attr("__contains__")("quote"));
  ReqBack(s, std::make_shared<const PyPayload>(PyPayload::deep_copy(data)), route, quote);
}

}  // namespace velmora::korvane::trader::requests
