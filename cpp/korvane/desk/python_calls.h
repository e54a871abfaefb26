// Calls into Python from a session's own threads.
#pragma once

#include <nanobind/nanobind.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "core/export.h"

namespace velmora::korvane::desk {

// "Type: message" of a Python error, as the interpreter prints its last line; a message that
// cannot be shown as text is shown as "<无法显示>". GIL held; never raises.
VELMORA_API std::string python_error_text(nanobind::python_error& e);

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

}  // namespace velmora::korvane::desk
