/*
 * Lets flow control read its limits from a Python mapping. The returned source holds the mapping
 * itself, not a copy, and looks up both limits under the GIL at each call, so changes made in
 * place count from the next check.
 */
#include "linkwell/py_limits.h"

#include <memory>
#include <optional>

#include "linkwell/py_ref.h"

namespace velmora::linkwell {

namespace nb = nanobind;

namespace {

std::optional<double> number(const nb::object& value) {
  // None, a non-number or a failed conversion means no limit, just like a missing key.
  if (value.is_none() || !PyNumber_Check(value.ptr())) return std::nullopt;
  double out = 0;
  if (!nb::try_cast<double>(value, out)) return std::nullopt;
  return out;
}

// mapping.get(key) as a number; a plain dict is read without a method call.
std::optional<double> limit_of(nb::handle mapping, const char* key, std::size_t size) {
  nb::str name(key, size);
  if (PyDict_CheckExact(mapping.ptr())) {
    PyObject* value = PyDict_GetItemWithError(mapping.ptr(), name.ptr());
    if (value == nullptr) {
      // A null result means either a missing key or a failed lookup; only the pending error tells
      // them apart.
      if (PyErr_Occurred()) throw nb::python_error();
      return std::nullopt;
    }
    return number(nb::borrow(value));
  }
  return number(mapping.attr("get")(name));
}

}  // namespace

LimitsSource py_limits(nb::object mapping) {
  auto ref = std::make_shared<PyRef>(std::move(mapping));
  return [ref](std::string_view reqfunc) {
    Limits out;
    // Once the interpreter is shutting down the GIL must not be requested, so empty limits are
    // returned, which admit the request.
    if (!Py_IsInitialized() || Py_IsFinalizing()) return out;
    nb::gil_scoped_acquire gil;
    nb::handle m = ref->ptr();
    out.request = limit_of(m, reqfunc.data(), reqfunc.size());
    out.session = limit_of(m, FlowControl::kSession.data(), FlowControl::kSession.size());
    return out;
  };
}

}  // namespace velmora::linkwell
