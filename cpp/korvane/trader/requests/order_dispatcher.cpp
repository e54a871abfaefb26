// The order dispatcher: serves the user's Orderqueue one item at a time, so that an order never
// waits behind a query of the request dispatcher. "insert_order" and "cancel_order" run the
// session's order entry on the request itself; the result is answered on "ans_order_queue". An
// item that cannot be served is answered with the text of the logged message.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <optional>
#include <string>

#include "korvane/trader/requests/dispatch_common.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

namespace {

void handle(TraderApi& s, nb::handle item) {
  std::string why;
  nb::object result = run_guarded(s, item, why, [&]() -> std::optional<nb::object> {
    nb::dict d = request_dict(item, why);
    nb::object name = required_key(d, "reqfuncname", why);
    const char* op = nullptr;
    if (nb::isinstance<nb::str>(name)) {
      std::string_view n = nb::cast<std::string_view>(name);
      if (n == "insert_order") op = "insert_order";
      if (n == "cancel_order") op = "cancel_order";
    }
    if (!op) {
      why = "未知的请求名称" + nb::cast<std::string>(nb::repr(name));
      throw nb::key_error("reqfuncname");
    }
    nb::object self = session_object(s);
    if (!has_operation(self, op)) {
      why = std::string("此版本尚未提供该功能:") + op;
      throw nb::attribute_error(op);
    }
    nb::object r = self.attr(op)(d);
    required_key(d, "ReqID", why);
    return r;
  });
  if (result.is_valid()) answer(s, item, result, nb::str("order"));
}

}  // namespace

void OrderOperation(TraderApi& s) { serve_channel(s, s.Orderqueue_, true, handle); }

}  // namespace velmora::korvane::trader::requests
