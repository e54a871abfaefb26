// Request limits read from a Python mapping of request class to limit (the session's
// `_FTDmaxsize`), kept by reference so that limits learned after the login apply at once.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "linkwell/flow_control.h"

namespace velmora::linkwell {

// The source reads mapping.get(reqfunc) and mapping.get("Session") under the GIL, which it takes
// itself; a missing entry or one that is not a number sets no limit. GIL held to create it.
VELMORA_API LimitsSource py_limits(nanobind::object mapping);

}  // namespace velmora::linkwell
