// Calls into Python from a session's own threads.
#pragma once

#include <nanobind/nanobind.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "core/export.h"
#include "core/python_error.h"

namespace velmora::korvane::kernel {

// The one formatter of a Python error (core/python_error.h): every error a session turns into
// text goes through it.
using core::python_error_text;

// The repr of a user's object for a log line, or "<无法显示>" when it has none to give. GIL held;
// never raises.
VELMORA_API std::string shown(nanobind::handle obj);

// Runs f with the GIL taken. A Python error leaves it as std::runtime_error with the error's
// text, made while the GIL is held, since whoever catches it may not hold the GIL.
template <class F>
decltype(auto) with_gil(F&& f) {
  nanobind::gil_scoped_acquire gil;
  try {
    return std::forward<F>(f)();
  } catch (nanobind::python_error& e) {
    throw std::runtime_error(python_error_text(e));
  }
}

}  // namespace velmora::korvane::kernel
