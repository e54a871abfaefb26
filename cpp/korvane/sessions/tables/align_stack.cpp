/*
 * Stacks two polars frames by adding the base's missing columns to the other frame as typed
 * literals, then selecting both in the base's column order. Each with_columns call returns a new
 * frame and only the local reference moves to it, so the caller's frames stay as they were.
 */
#include "korvane/sessions/tables/align_stack.h"

#include "korvane/sessions/tables/polars_calls.h"

namespace velmora::korvane::trader::tables {

namespace {

// What a column of type t missing from the stacked table holds.
nb::object fill_value(nb::handle t) {
  nb::module_ polars = pl::module();
  if (t.equal(polars.attr("Int64")) || t.equal(polars.attr("Float64")) ||
      t.equal(polars.attr("UInt64")))
    return nb::int_(0);
  if (t.equal(polars.attr("String"))) return nb::str("");
  if (t.equal(polars.attr("Boolean"))) return nb::bool_(false);
  return nb::none();
}

bool contains(nb::handle sequence, nb::handle item) {
  int r = PySequence_Contains(sequence.ptr(), item.ptr());
  // A negative result means a Python exception is already set; python_error carries it on.
  if (r < 0) throw nb::python_error();
  return r == 1;
}

}  // namespace

nb::object align_and_vstack(nb::handle df1, nb::handle df2) {
  const bool first =
      nb::len(nb::object(df1.attr("columns"))) >= nb::len(nb::object(df2.attr("columns")));
  nb::object base = nb::borrow(first ? df1 : df2);
  nb::object target = nb::borrow(first ? df2 : df1);
  nb::object base_columns = base.attr("columns");
  nb::object schema = base.attr("schema");
  nb::object target_columns = target.attr("columns");
  for (nb::handle name : base_columns) {
    if (contains(target_columns, name)) continue;
    nb::object col_type = schema[name];
    target =
        target.attr("with_columns")(pl::lit(fill_value(col_type), col_type).attr("alias")(name));
  }
  // vstack needs the same columns in the same order on both sides, hence the two selects.
  return base.attr("select")(base_columns).attr("vstack")(target.attr("select")(base_columns));
}

}  // namespace velmora::korvane::trader::tables
