#include "korvane/trader/requests/send_line.h"

#include "core/text.h"
#include "korvane/foundation/tables.h"
#include "korvane/trader/requests/kw_values.h"
#include "korvane/trader/session/session_id.h"

namespace velmora::korvane::trader::requests {

std::string return_code_text(int code) {
  for (const auto& e : foundation::error)
    if (e.code == code) return std::string(e.text);
  return "未知错误";
}

std::string request_text(const Request& kw) {
  std::string out = "{";
  bool first = true;
  auto add = [&](std::string_view key, const std::string& value) {
    if (!first) out += ", ";
    first = false;
    out += core::repr_str(key);
    out += ": ";
    out += value;
  };
  add("reqfuncname", core::repr_str(kw.reqfuncname));
  add("reqfunc", core::repr_str(kw.reqfunc));
  if (kw.product) add("product", core::repr_str(*kw.product));
  for (const auto& [k, v] : kw.params.items) add(k, repr(v));
  add("nRequestID", core::repr_int(kw.nRequestID));
  add("FrontID", repr(id_value(kw.FrontID)));
  add("SessionID", repr(id_value(kw.SessionID)));
  if (kw.on_road) add("on_road", core::repr_bool(*kw.on_road));
  return out + "}";
}

std::string send_line(std::string_view reqoper, int code, const Request& kw) {
  return core::now_str() + " -" + std::string(reqoper) + ":" + return_code_text(code) +
         ",nRequestID:" + std::to_string(kw.nRequestID) + ",参数:" + request_text(kw) + "\n";
}

}  // namespace velmora::korvane::trader::requests
