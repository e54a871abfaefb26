#include "korvane/sessions/requests/request_py.h"

#include <memory>
#include <string>
#include <utility>

#include "core/py_text.h"
#include "core/record_py.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/requests/session_id.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

namespace {

// The keys sendreq set, in the order it set them.
core::NamedValues set_by_sendreq(const Request& kw) {
  core::NamedValues head;
  head.set("reqfuncname", kw.reqfuncname);
  if (kw.reqfunc.empty()) return head;
  head.set("reqfunc", kw.reqfunc);
  if (kw.product) head.set("product", *kw.product);
  for (const char* key : {"exchange", "order_id", "OrderRef"})
    if (const core::Value* v = kw.params.find(key)) head.set(key, *v);
  if (kw.nRequestID == 0) return head;
  head.set("nRequestID", static_cast<long long>(kw.nRequestID));
  head.set("FrontID", id_value(kw.FrontID));
  head.set("SessionID", id_value(kw.SessionID));
  return head;
}

}  // namespace

void refuse_unsendable(nb::handle kw, const char* name) {
  // From a copy of its entries, as they were read: no key's own code runs.
  for (nb::handle kv : core::detail::dict_items(kw))
    core::refuse_unsendable_value(PyTuple_GET_ITEM(kv.ptr(), 1),
                                  core::py_text(PyTuple_GET_ITEM(kv.ptr(), 0), name).c_str());
}

RequestPtr request_from_values(core::NamedValues values) {
  auto r = std::make_shared<Request>();
  for (const auto& [k, v] : values) r->caller_keys.push_back(k);
  r->params = std::move(values);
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

RequestPtr request_from_python(nb::handle kw, const char* name) {
  core::NamedValues values = core::named_values_from_python(kw, core::Unfit::AsText, name);
  // Kept as text, the other values go on as the caller wrote them: text UTF-8 cannot carry, in a
  // value or within one, would go as its escaped form, another value than the caller's; and an
  // instrument id cut at a NUL, or of another kind than text, would ask the front about another
  // instrument.
  if (PyDict_Check(kw.ptr())) {
    refuse_unsendable(kw, name);
  } else {
    for (const auto& [key, value] : values)
      core::refuse_unsendable_value(kw[nb::str(key.data(), key.size())], key.c_str());
  }
  return request_from_values(std::move(values));
}

void write_back(const Request& kw, core::NamedValues& values) {
  for (auto& [k, v] : set_by_sendreq(kw)) values.set(k, std::move(v));
  if (!kw.params.contains("_signal_quote")) values.erase("_signal_quote");
}

void write_back(const Request& kw, nb::handle dict) {
  // A key the dict holds keeps its place.
  nb::dict d = nb::borrow<nb::dict>(dict);
  for (const auto& [k, v] : set_by_sendreq(kw)) d[core::to_python(k)] = core::to_python(v);
  if (!kw.params.contains("_signal_quote")) {
    nb::str key("_signal_quote");
    int has = PyDict_Contains(d.ptr(), key.ptr());
    if (has < 0 || (has == 1 && PyDict_DelItem(d.ptr(), key.ptr()) < 0)) throw nb::python_error();
  }
}

void write_back_query(const Request& kw, core::NamedValues& values) {
  if (!kw.wait_return) return;
  values.set("wait_return", true);
  write_back(kw, values);
}

void write_back_query(const Request& kw, nb::handle dict) {
  if (!kw.wait_return) return;
  nb::borrow<nb::dict>(dict)["wait_return"] = true;
  write_back(kw, dict);
}

}  // namespace velmora::korvane::trader::requests
