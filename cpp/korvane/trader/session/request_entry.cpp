// Numbering, registering and queueing of a query for the query sender. The
// connection callback queues the authentication through it; the request engine
// adds the other requests.
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/record_py.h"
#include "korvane/trader/session/session_id.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

core::NamedValues Request::dict() const {
  core::NamedValues d;
  d.set("reqfuncname", reqfuncname);
  d.set("reqfunc", reqfunc);
  if (product) d.set("product", *product);
  for (const auto& [k, v] : params) d.set(k, v);
  d.set("nRequestID", static_cast<long long>(nRequestID));
  d.set("FrontID", id_value(FrontID));
  d.set("SessionID", id_value(SessionID));
  if (on_road) d.set("on_road", *on_road);
  return d;
}

nb::dict Request::to_python() const { return core::to_python(dict()); }

void TraderApi::sendreq(const std::string& reqfuncname, const RequestPtr& kw) {
  requests::sendreq(*this, reqfuncname, kw);
}

}  // namespace velmora::korvane::trader
