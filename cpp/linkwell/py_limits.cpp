#include "linkwell/py_limits.h"

#include <memory>
#include <optional>

#include "linkwell/py_ref.h"

namespace velmora::linkwell {

namespace nb = nanobind;

namespace {

std::optional<double> number(const nb::object& value) {
  if (value.is_none() || !PyNumber_Check(value.ptr())) return std::nullopt;
  double out = 0;
  if (!nb::try_cast<double>(value, out)) return std::nullopt;
  return out;
}

}  // namespace

LimitsSource py_limits(nb::object mapping) {
  auto ref = std::make_shared<PyRef>(std::move(mapping));
  return [ref](std::string_view reqfunc) {
    Limits out;
    if (!Py_IsInitialized() || Py_IsFinalizing()) return out;
    nb::gil_scoped_acquire gil;
    nb::object get = ref->get().attr("get");
    out.request = number(get(nb::str(reqfunc.data(), reqfunc.size())));
    out.session = number(get(nb::str(FlowControl::kSession.data(), FlowControl::kSession.size())));
    return out;
  };
}

}  // namespace velmora::linkwell
