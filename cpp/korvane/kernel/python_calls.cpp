/*
 * Renders a Python object as log text, replacing any failure of its repr with a placeholder.
 */
#include "korvane/kernel/python_calls.h"

#include <nanobind/stl/string.h>

namespace velmora::korvane::kernel {

namespace nb = nanobind;

std::string shown(nb::handle obj) {
  try {
    return nb::cast<std::string>(nb::repr(obj));
  } catch (...) {
    PyErr_Clear();
    return "<无法显示>";
  }
}

}  // namespace velmora::korvane::kernel
