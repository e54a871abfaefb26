// Numbering, registering and queueing of a query for the query sender. The
// connection callback queues the authentication through it; the request engine
// adds the other requests.
#include <memory>
#include <stdexcept>
#include <utility>

#include <nanobind/stl/string.h>

#include "core/record_py.h"
#include "korvane/trader/session/session_id.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;


nb::dict Request::to_python() const {
  nb::dict d;
  d["reqfuncname"] = reqfuncname;
  d["reqfunc"] = reqfunc;
  if (product) d["product"] = *product;
  for (const auto& [k, v] : params.items) d[k.c_str()] = trader::to_python(v);
  d["nRequestID"] = nRequestID;
  d["FrontID"] = trader::to_python(id_value(FrontID));
  d["SessionID"] = trader::to_python(id_value(SessionID));
  if (on_road) d["on_road"] = *on_road;
  return d;
}

void TraderApi::sendreq(const std::string& reqfuncname, const RequestPtr& kw) {
  requests::sendreq(*this, reqfuncname, kw);
}

}  // namespace velmora::korvane::trader
