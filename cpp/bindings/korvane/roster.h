// The session classes of the module: TraderApi, MdApi, TraderBackTestApi and
// MdBackTestApi, with their operations, signatures and load-time defaults.
#pragma once

#include <nanobind/nanobind.h>

namespace velmora::bindings {

// Creates the four classes in the module, in order; the last step of the load.
void bind_session_classes(nanobind::module_& m);

}  // namespace velmora::bindings
