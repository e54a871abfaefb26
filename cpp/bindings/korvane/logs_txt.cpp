#include "korvane/foundation/logs_txt.h"

#include <nanobind/stl/string.h>

#include "bindings/korvane/foundation.h"
#include "core/gil.h"

namespace nb = nanobind;
namespace fd = velmora::korvane::foundation;

namespace velmora::bindings {

void bind_logs_txt(nb::module_& m) {
  m.def(
      "logs_txt",
      [](const std::string& e, nb::handle logfile, nb::handle print, nb::handle sf) {
        // Truth tests and text forms as the interpreter makes them.
        const bool to_console = PyObject_IsTrue(print.ptr()) == 1;
        if (PyErr_Occurred()) throw nb::python_error();
        const std::string folder =
            PyObject_IsTrue(logfile.ptr()) == 1 ? nb::str(logfile).c_str() : std::string();
        if (PyErr_Occurred()) throw nb::python_error();
        const std::string suffix = nb::str(sf).c_str();
        // A folder or file that cannot be made or written raises OSError
        // (file_errors.cpp).
        velmora::core::GilUnlocked unlocked;
        fd::logs_txt(e, folder, to_console, suffix);
      },
      nb::arg("e"), nb::arg("logfile").none(), nb::arg("_print").none() = true,
      nb::arg("sf").none() = "", nb::sig("def logs_txt(e, logfile, _print=True, sf='')"));
}

}  // namespace velmora::bindings
