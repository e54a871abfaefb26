// A row condition on one column of a table, comparing the column with a value converted to the
// column's own type: an OpenDate column compared with the trading day compares as whatever type
// the table holds its dates in. Only the condition is built; the caller filters with it.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

// df's column col_name compared by op ("==", "!=", ">", "<", ">=", "<=") with value cast to the
// column's type, the column on the left. A table without rows gives lit(False) at once. A value
// the type cannot take gives lit(False) too, after a warning line on the console when polars
// reports it as a failed conversion (ComputeError or InvalidOperationError). Any other operator
// raises ValueError. A column the table lacks raises polars' own lookup error. GIL held; no lock.
VELMORA_API nb::object filter_with_auto_cast(nb::handle df, nb::handle col_name, nb::handle value,
                                             nb::handle op);

}  // namespace velmora::korvane::trader::tables
