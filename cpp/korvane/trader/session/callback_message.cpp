#include "korvane/trader/session/callback_message.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

nb::object CallbackMessage::to_python() const {
  nb::dict d;
  d["rsp"] = rsp.to_python();
  d["pRspInfo"] = pRspInfo.to_python();
  d["nRequestID"] = nRequestID ? nb::object(nb::int_(*nRequestID)) : nb::none();
  d["bIsLast"] = bIsLast ? nb::object(nb::bool_(*bIsLast)) : nb::none();
  d["reqfunc"] = nb::str(reqfunc.c_str(), reqfunc.size());
  nb::dict k;
  for (const auto& [key, value] : kw.entries) k[key.c_str()] = nb::str(value.c_str(), value.size());
  d["kw"] = k;
  return d;
}

}  // namespace velmora::korvane::trader
