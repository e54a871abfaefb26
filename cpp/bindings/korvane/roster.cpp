#include "bindings/korvane/roster.h"

namespace velmora::bindings {

void bind_session_classes(nanobind::module_& m) { (void)m; }

}  // namespace velmora::bindings
