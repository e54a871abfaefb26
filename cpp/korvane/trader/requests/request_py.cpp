#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include "korvane/trader/requests/request_py.h"

#include <memory>
#include <string>

#include "korvane/trader/requests/kw_values.h"
#include "korvane/trader/session/session_id.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

namespace {

Scalar scalar_from_python(nb::handle v) {
  if (v.is_none()) return std::monostate{};
  if (nb::isinstance<nb::bool_>(v)) return nb::cast<bool>(v);
  if (nb::isinstance<nb::int_>(v)) {
    long long out = 0;
    if (nb::try_cast(v, out)) return out;
    return nb::cast<std::string>(nb::str(v));
  }
  if (nb::isinstance<nb::float_>(v)) return nb::cast<double>(v);
  if (nb::isinstance<nb::str>(v)) return nb::cast<std::string>(v);
  return nb::cast<std::string>(nb::str(v));
}

}  // namespace

RequestPtr request_from_python(nb::handle kw) {
  auto r = std::make_shared<Request>();
  nb::dict d = nb::borrow<nb::dict>(kw);
  for (auto [k, v] : d) {
    if (!nb::isinstance<nb::str>(k)) throw nb::type_error("request keys must be text");
    std::string key = nb::cast<std::string>(k);
    Scalar value = scalar_from_python(v);
    if (key == "wait_return") r->wait_return = truthy(value);
    if (key == "no_back") r->no_back = truthy(value);
    if (key == "no_log") r->no_log = truthy(value);
    r->params.items.emplace_back(std::move(key), std::move(value));
  }
  return r;
}

void write_back(const Request& kw, nb::handle dict) {
  nb::dict d = nb::borrow<nb::dict>(dict);
  d["reqfuncname"] = nb::str(kw.reqfuncname.c_str());
  if (d.contains("_signal_quote") && !find(kw.params, "_signal_quote"))
    PyDict_DelItemString(d.ptr(), "_signal_quote");
  if (kw.reqfunc.empty()) return;
  d["reqfunc"] = nb::str(kw.reqfunc.c_str());
  if (kw.product) d["product"] = nb::str(kw.product->c_str());
  for (const char* key : {"exchange", "order_id", "OrderRef"})
    if (const Scalar* v = find(kw.params, key)) d[key] = to_python(*v);
  if (kw.nRequestID == 0) return;
  d["nRequestID"] = kw.nRequestID;
  d["FrontID"] = to_python(id_value(kw.FrontID));
  d["SessionID"] = to_python(id_value(kw.SessionID));
}

}  // namespace velmora::korvane::trader::requests
