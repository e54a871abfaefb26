// The few polars calls the table forms make from C++, named as a polars user writes them
// (pl::col("Volume") * pl::col("OpenPrice")), so that the expressions read as they are evaluated.
// Arithmetic on expressions is nanobind's own (+, -, *, /); comparisons are the expressions'
// methods (eq, ne, gt, lt, ge, le). Every function expects the GIL.
#pragma once

#include <nanobind/nanobind.h>

namespace velmora::korvane::trader::tables::pl {

namespace nb = nanobind;

nb::module_ module();
nb::object col(const char* name);
nb::object col(nb::handle name);
nb::object lit(nb::handle value);
// A literal of the given polars type.
nb::object lit(nb::handle value, nb::handle dtype);
// when(condition).then(then).otherwise(otherwise)
nb::object when(nb::handle condition, nb::handle then, nb::handle otherwise);

// Whether the frame has no rows.
bool is_empty(nb::handle frame);
// The sum of one column, of the column's own type (an Int64 column sums to an int).
nb::object column_sum(nb::handle frame, const char* name);
// The value of a column in the frame's first row.
nb::object first_value(nb::handle frame, const char* name);
// The one value of a frame of one row and one column.
nb::object item(nb::handle frame);

// A number polars handed back as a double; a null is NaN.
double as_double(nb::handle value);

}  // namespace velmora::korvane::trader::tables::pl
