// Two tables whose columns differ, stacked into one: the one with more columns (the first when
// they have as many) is the base; the other gets the base's missing columns, filled by their
// type, loses the columns the base lacks, and goes below the base's rows.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

// A missing column is filled with a literal of the base column's own type: 0 for Int64, Float64
// and UInt64, "" for String, false for Boolean, null for any other type. A column both tables
// have keeps its own type in each, so two types that differ make polars' stacking fail, and
// that error reaches the caller. Neither table changes. GIL held; no lock.
VELMORA_API nb::object align_and_vstack(nb::handle df1, nb::handle df2);

}  // namespace velmora::korvane::trader::tables
