/*
 * Wraps polars calls made through Python attributes, so a polars failure arrives as a Python
 * exception.
 */
#include "korvane/sessions/tables/polars_calls.h"

#include <cmath>

namespace velmora::korvane::trader::tables::pl {

// After the first import Python finds the module in sys.modules, so asking for it on each call is
// a lookup and not a reload.
nb::module_ module() { return nb::module_::import_("polars"); }

nb::object col(const char* name) { return module().attr("col")(name); }

nb::object col(nb::handle name) { return module().attr("col")(name); }

nb::object lit(nb::handle value) { return module().attr("lit")(value); }

nb::object lit(nb::handle value, nb::handle dtype) {
  return module().attr("lit")(value, nb::arg("dtype") = dtype);
}

nb::object when(nb::handle condition, nb::handle then, nb::handle otherwise) {
  return module().attr("when")(condition).attr("then")(then).attr("otherwise")(otherwise);
}

bool is_empty(nb::handle frame) { return nb::cast<bool>(frame.attr("is_empty")()); }

nb::object column_sum(nb::handle frame, const char* name) {
  return frame.attr("get_column")(name).attr("sum")();
}

// Row 0 must exist: on an empty frame polars raises, so test is_empty first.
nb::object first_value(nb::handle frame, const char* name) {
  return frame.attr("get_column")(name).attr("item")(0);
}

nb::object item(nb::handle frame) { return frame.attr("item")(); }

double as_double(nb::handle value) { return value.is_none() ? NAN : nb::cast<double>(value); }

}  // namespace velmora::korvane::trader::tables::pl
