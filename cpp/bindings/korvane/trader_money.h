// What the bindings of the money operations share: reading an instrument id and a block flag.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <string>

#include "bindings/korvane/roster.h"
#include "core/gil.h"
#include "core/py_text.h"
#include "core/record_py.h"
#include "korvane/kernel/op_args.h"

namespace velmora::bindings {

namespace nb = nanobind;

// An instrument id: text; None stands for none given (all instruments). The same rule as a
// request served from the user's channel (kernel/op_args.h); text UTF-8 cannot carry is refused
// by name as every operation refuses it (core/py_text.h).
inline std::string instrument_text(nb::handle id, const char* key = "InstrumentID") {
  if (PyUnicode_Check(id.ptr())) return core::py_text(id, key);
  return korvane::kernel::instrument_text(core::value_from_python(id, key), key);
}

// Python truth, as `if block:` tests it.
inline bool truthy(nb::handle v) {
  int r = PyObject_IsTrue(v.ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

// `_calculate_trade_commission`: the close commission of one side of an instrument's trades
// (trade_s_e: a dict of trade records, or any iterable of them, in order), or of the close
// carrying TradeID. It reads no session (the first argument), so both trading classes share it.
nb::object calculate_trade_commission(nb::handle, nb::handle trade_s_e, nb::handle Direction,
                                      nb::handle OffsetFlag, nb::handle TradeID,
                                      nb::handle VolumeMultiple, nb::handle m);

// What f returns, run without the GIL: the operations may wait for the front and take data_lock.
template <class F>
auto without_gil(F&& f) {
  velmora::core::GilUnlocked unlocked;
  return f();
}

}  // namespace velmora::bindings
