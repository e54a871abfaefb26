// Older names of the record layer's named values (core/named_values.h), kept
// while books still hold entries of named scalars: a tick (`_Quote`) and a
// position record (`_Position`) until their typed records take their place.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "core/named_values.h"
#include "core/record_py.h"
#include "core/value.h"
#include "korvane/trader/session/ordered_map.h"

namespace velmora::korvane::trader {

using Scalar = core::Value;
using FieldMap = core::NamedValues;
using core::to_python;

// A book of such entries as a fresh dict, keys in book order; the GIL must be held.
VELMORA_API nanobind::dict to_python(const OrderedMap<FieldMap>& book);

}  // namespace velmora::korvane::trader
