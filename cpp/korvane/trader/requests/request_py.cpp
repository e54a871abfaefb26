/*
 * Carries a request between the caller's Python dict and the native Request. The way in drops the
 * engine's own keys; the way back writes only as much as sendreq got to set.
 */
#include "korvane/trader/requests/request_py.h"

#include <memory>
#include <string>

#include "core/record_py.h"
#include "korvane/trader/requests/kw_values.h"
#include "korvane/trader/session/session_id.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

RequestPtr request_from_python(nb::handle kw) {
  auto r = std::make_shared<Request>();
  r->params = core::named_values_from_python(kw, core::Unfit::AsText);
  // A caller may reuse a dict that write_back has filled; its old head keys must not pass as
  // parameters of the new request.
  for (const char* key : kRequestHeadKeys) r->params.erase(key);
  auto flag = [&](const char* key) {
    const core::Value* v = r->params.find(key);
    return v && truthy(*v);
  };
  r->wait_return = flag("wait_return");
  r->no_back = flag("no_back");
  r->no_log = flag("no_log");
  return r;
}

void write_back(const Request& kw, nb::handle dict) {
  // The keys are set in the order sendreq set them; a key the dict holds keeps its place.
  core::NamedValues head;
  head.set("reqfuncname", kw.reqfuncname);
  // An empty reqfunc means sendreq stopped before the class keys, as it does for an unknown name,
  // so only reqfuncname goes back.
  if (!kw.reqfunc.empty()) {
    head.set("reqfunc", kw.reqfunc);
    if (kw.product) head.set("product", *kw.product);
    for (const char* key : {"exchange", "order_id", "OrderRef"})
      if (const core::Value* v = kw.params.find(key)) head.set(key, *v);
    // Numbers are taken by pre-increment after the fill succeeds; 0 marks a request that never got
    // one, and its session ids are unset too.
    if (kw.nRequestID != 0) {
      head.set("nRequestID", static_cast<long long>(kw.nRequestID));
      head.set("FrontID", id_value(kw.FrontID));
      head.set("SessionID", id_value(kw.SessionID));
    }
  }
  nb::dict d = nb::borrow<nb::dict>(dict);
  for (const auto& [k, v] : head) d[core::to_python(k)] = core::to_python(v);
  // sendreq erases this key for ReqOrderInsert. Deleting an absent key would raise KeyError, hence
  // the check first; a negative result means a Python error is already set.
  if (!kw.params.contains("_signal_quote")) {
    nb::str key("_signal_quote");
    int has = PyDict_Contains(d.ptr(), key.ptr());
    if (has < 0 || (has == 1 && PyDict_DelItem(d.ptr(), key.ptr()) < 0)) throw nb::python_error();
  }
}

}  // namespace velmora::korvane::trader::requests
