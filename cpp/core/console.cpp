#include "core/console.h"

#include <nanobind/nanobind.h>

#include <string>

namespace velmora::core {

namespace nb = nanobind;

void py_write(std::string_view text) {
  // A thread that asks for the GIL of an interpreter shutting down never gets
  // it back: what it had to say is lost with the console.
  if (!Py_IsInitialized()) return;
  if (!PyGILState_Check() && Py_IsFinalizing()) return;
  nb::gil_scoped_acquire gil;
  nb::object out = nb::module_::import_("sys").attr("stdout");
  if (out.is_none()) return;
  out.attr("write")(nb::str(text.data(), text.size()));
  out.attr("flush")();
}

void py_print(std::string_view text) {
  std::string line(text);
  line += '\n';
  py_write(line);
}

}  // namespace velmora::core
