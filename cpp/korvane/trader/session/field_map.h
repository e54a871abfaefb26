// Older names of the record layer's named value and named values
// (core/value.h, core/named_values.h), for code that still uses them.
#pragma once

#include "core/named_values.h"
#include "core/value.h"

namespace velmora::korvane::trader {

using Scalar = core::Value;
using FieldMap = core::NamedValues;

}  // namespace velmora::korvane::trader
