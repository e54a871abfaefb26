// The parts of the velmora.linkwell module, each bound by its own file.
#pragma once

#include <nanobind/nanobind.h>

namespace velmora::linkwell::bindings {

void bind_chans(nanobind::module_& m);
void bind_work_thread(nanobind::module_& m);

}  // namespace velmora::linkwell::bindings
