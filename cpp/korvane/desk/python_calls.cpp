/*
 * Gives an object's repr as text, or a fixed text when the repr or its conversion fails.
 */
#include "korvane/desk/python_calls.h"

#include <nanobind/stl/string.h>

namespace velmora::korvane::desk {

namespace nb = nanobind;

std::string shown(nb::handle obj) {
  try {
    return nb::cast<std::string>(nb::repr(obj));
  } catch (...) {
    PyErr_Clear();
    return "<无法显示>";
  }
}

}  // namespace velmora::korvane::desk
