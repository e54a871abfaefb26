// A Python object as the payload of a channel or an answer: the first reader takes the object
// itself, any later one a deep copy of it.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::kernel {

// fresh: an object no one else holds (a copy, a table of the caller's own). GIL held.
VELMORA_API linkwell::NativePtr python_payload(nanobind::object fresh);

}  // namespace velmora::korvane::kernel
