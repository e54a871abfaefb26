// Result delivery: every answer and event reaches the user's Notify channels through ReqBack, as
// a native message that becomes a fresh Python object when the user takes it, so the user never
// shares a live book entry with the session's threads and no worker copies Python objects.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string_view.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/requests/operations.h"
#include "korvane/trader/session/trader_api.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

UserChannel UserChannel::of(nb::handle chan) {
  UserChannel c;
  linkwell::ThreadChan* native = nullptr;
  if (nb::try_cast<linkwell::ThreadChan*>(chan, native) && native) c.native_ = native;
  c.obj_ = std::make_shared<linkwell::PyRef>(nb::borrow(chan));
  return c;
}

void UserChannel::put(const linkwell::NativePtr& payload) const {
  if (native_) {
    // Waiting for room in a bounded channel must not hold the GIL.
    std::optional<nb::gil_scoped_release> unlocked;
    if (PyGILState_Check()) unlocked.emplace();
    native_->put_native(payload);
    return;
  }
  nb::gil_scoped_acquire gil;
  try {
    obj_->get().attr("put")(payload->to_python());
  } catch (nb::python_error& e) {
    // The caller may hold no GIL once this returns: only the error's text goes on.
    throw std::runtime_error(e.what());
  }
}

NotifyChannels notify_channels(TraderApi& s) {
  NotifyChannels out;
  nb::object notify = s.Notify.get();
  if (!notify.is_valid() || notify.is_none() || !nb::hasattr(notify, "__contains__")) return out;
  auto at = [&](const char* key) -> std::optional<UserChannel> {
    if (!nb::cast<bool>(notify.attr("__contains__")(key))) return std::nullopt;
    return UserChannel::of(notify[key]);
  };
  out.rtn_queue = at("rtn_queue");
  out.quote_queue = at("quote_queue");
  out.ans_queue = at("ans_queue");
  out.ans_order_queue = at("ans_order_queue");
  return out;
}

void report_missing(TraderApi& s, const char* key) {
  if (!s.requests_->first_missing(key)) return;
  std::string line = core::now_str() + " -Notify中没有" + key + ",结果未送达,此后同类结果均不送达\n";
  std::optional<nb::gil_scoped_release> unlocked;
  if (PyGILState_Check()) unlocked.emplace();
  s.log(line);
}

void put_on_user_channel(nb::handle chan, const linkwell::NativePtr& payload) {
  UserChannel::of(chan).put(payload);
}

void ReqBack(TraderApi& s, const linkwell::NativePtr& payload, Route route, bool quote) {
  std::optional<UserChannel> to;
  {
    nb::gil_scoped_acquire gil;
    NotifyChannels n = notify_channels(s);
    switch (route) {
      case Route::Event:
        // Events reach the user only through "rtn_queue", quotes through "quote_queue" beside it.
        if (!n.rtn_queue) return;
        if (!quote) {
          to = n.rtn_queue;
        } else if (!(to = n.quote_queue)) {
          return report_missing(s, "quote_queue");
        }
        break;
      case Route::Order:
        if (!(to = n.ans_order_queue)) return report_missing(s, "ans_order_queue");
        break;
      case Route::Answer:
        // Query answers are dropped without notice when "ans_queue" is not given.
        if (!(to = n.ans_queue)) return;
        break;
    }
  }
  to->put(payload);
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
  nb::object copy = nb::module_::import_("copy").attr("deepcopy")(data);
  ReqBack(s, reply_python(std::move(copy)), route, quote);
}

}  // namespace velmora::korvane::trader::requests
