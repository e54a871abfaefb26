// The text of a Python error, made without ever failing: nanobind's own what() reads a null text
// for a message Python cannot encode (a lone surrogate) and crashes the process.
#pragma once

#include <nanobind/nanobind.h>

#include <string>

#include "core/export.h"

namespace velmora::core {

// "Type: message" of a Python error, as the interpreter prints its last line; a message that
// cannot be shown as text is shown as "<无法显示>". GIL held; never raises.
VELMORA_API std::string python_error_text(nanobind::python_error& e);

// The same on a thread that does not hold the GIL: it is taken while the interpreter runs.
VELMORA_API std::string python_error_text_taking_gil(nanobind::python_error& e);

}  // namespace velmora::core
