/*
 * Publishes the Python class AsyncTaskRunner on the module and makes it report korvane as its
 * home.
 */
#include <nanobind/nanobind.h>

#include "bindings/korvane/foundation.h"

namespace nb = nanobind;

namespace velmora::bindings {

void bind_task_runner(nb::module_& m) {
  nb::object runner = nb::module_::import_("velmora.libs._task_runner").attr("AsyncTaskRunner");
  runner.attr("__module__") = "korvane";
  m.attr("AsyncTaskRunner") = runner;
}

}  // namespace velmora::bindings
