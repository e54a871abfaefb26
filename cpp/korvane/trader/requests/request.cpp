/*
 * Flattens a request into ordered named values, which serve both the log text and, converted by
 * to_python, the Python dict.
 */
#include "korvane/trader/requests/request.h"

#include "core/record_py.h"
#include "korvane/trader/requests/session_id.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

core::NamedValues Request::dict() const {
  core::NamedValues d;
  d.set("reqfuncname", reqfuncname);
  d.set("reqfunc", reqfunc);
  // An unset product or on_road is left out altogether, while reqfunc appears even when empty.
  if (product) d.set("product", *product);
  for (const auto& [k, v] : params) d.set(k, v);
  d.set("nRequestID", static_cast<long long>(nRequestID));
  d.set("FrontID", id_value(FrontID));
  d.set("SessionID", id_value(SessionID));
  if (on_road) d.set("on_road", *on_road);
  return d;
}

nb::dict Request::to_python() const { return core::to_python(dict()); }

}  // namespace velmora::korvane::trader::requests
