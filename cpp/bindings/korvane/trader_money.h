// What the bindings of the money operations share: reading an instrument id and a block flag, and
// the Python form of a rate record.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <string>

#include "core/record_py.h"

namespace velmora::bindings {

namespace nb = nanobind;

// An instrument id: text; None stands for none given (all instruments).
inline std::string instrument_text(nb::handle id) {
  if (id.is_none()) return {};
  if (!nb::isinstance<nb::str>(id)) throw nb::type_error("InstrumentID must be text");
  return nb::cast<std::string>(id);
}

// Python truth, as `if block:` tests it.
inline bool truthy(nb::handle v) {
  int r = PyObject_IsTrue(v.ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

// What f returns, run without the GIL: the operations may wait for the front and take data_lock.
template <class F>
auto without_gil(F&& f) {
  nb::gil_scoped_release unlocked;
  return f();
}

// The rates as a new dict in the record's key order; without rates, every key at the integer 0.
template <class R>
nb::dict rates_dict(const std::optional<R>& rates) {
  if (rates) return core::to_dict(*rates);
  nb::dict d;
  core::for_each_field(R{}, [&](const char* name, const auto&) { d[name] = 0; });
  return d;
}

}  // namespace velmora::bindings
