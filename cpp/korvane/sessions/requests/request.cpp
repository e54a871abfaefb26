/*
 * Lists a request's entries as named values, in the engine's order or the caller's; the Python
 * dict is made from the former.
 */
#include "korvane/sessions/requests/request.h"

#include "core/record_py.h"
#include "korvane/sessions/requests/session_id.h"

namespace velmora::korvane::trader::requests {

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

core::NamedValues Request::caller_dict() const {
  const core::NamedValues all = dict();
  core::NamedValues out;
  // A caller's key that dict() lacks, such as an unset product, is skipped.
  for (const std::string& k : caller_keys)
    if (const core::Value* v = all.find(k)) out.set(k, *v);
  // Set before the full dict, so that parameters added later stand ahead of the engine keys the
  // caller did not pass.
  for (const auto& [k, v] : params) out.set(k, v);
  // Keys present already keep their place.
  for (const auto& [k, v] : all) out.set(k, v);
  return out;
}

nb::dict Request::to_python() const { return core::to_python(dict()); }

}  // namespace velmora::korvane::trader::requests
