/*
 * Turns a Python error into one line of text from its type's name and the str() of its value.
 */
#include "core/python_error.h"

#include <nanobind/stl/string.h>

namespace velmora::core {

namespace nb = nanobind;

std::string python_error_text(nb::python_error& e) {
  std::string name = Py_TYPE(e.value().ptr())->tp_name;
  // The name may carry a module path: "a.b.Error" is cut to "Error".
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  try {
    return name + ": " + nb::cast<std::string>(nb::str(e.value()));
  } catch (...) {
    PyErr_Clear();
    return name + ": <无法显示>";
  }
}

std::string python_error_text_taking_gil(nb::python_error& e) {
  if (!Py_IsInitialized()) return "Python error";
  nb::gil_scoped_acquire gil;
  return python_error_text(e);
}

}  // namespace velmora::core
