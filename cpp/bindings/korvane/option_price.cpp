/*
 * Checks and converts the arguments of option pricing, and builds polars expressions for a column
 * of prices, where the margin reuses the royalty in its first term.
 */
#include "bindings/korvane/option_price.h"

#include <climits>

#include "korvane/kernel/instrument_forms.h"

namespace velmora::bindings {

bool is_expression(nb::handle v) {
  // Settles plain numbers first, so polars is imported only for other values.
  if (nb::isinstance<nb::float_>(v) || nb::isinstance<nb::int_>(v)) return false;
  nb::object expr = nb::module_::import_("polars").attr("Expr");
  int r = PyObject_IsInstance(v.ptr(), expr.ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

double price_of(nb::handle InputPrice) {
  double p = 0.0;
  if (!nb::try_cast(InputPrice, p))
    throw nb::type_error("InputPrice must be a number or a polars expression");
  return p;
}

nb::object option_pick_of(nb::handle underlying_price, nb::handle price_level,
                          nb::handle group_option) {
  double price = 0.0;
  if (!nb::try_cast(underlying_price, price))
    throw nb::type_error("underlying_price must be a number");
  if (!PyIndex_Check(price_level.ptr())) throw nb::type_error("price_level must be an integer");
  int overflow = 0;
  long long level = PyLong_AsLongLongAndOverflow(price_level.ptr(), &overflow);
  // -1 is also a valid level, so only a pending Python error marks a failure.
  if (level == -1 && PyErr_Occurred()) throw nb::python_error();
  // Overflow returns -1 with no error set; without this clamp 2**70 would be read as level -1.
  if (overflow) level = overflow > 0 ? LLONG_MAX : LLONG_MIN;
  return korvane::kernel::option_pick(group_option, price, level);
}

nb::object royalty_expression(nb::handle InputPrice, int VolumeMultiple) {
  return InputPrice * nb::int_(VolumeMultiple);
}

nb::object margin_expression(nb::handle InputPrice, int VolumeMultiple, nb::handle trade_cost) {
  nb::object pl = nb::module_::import_("polars");
  nb::list parts;
  // For one row, price 50, multiple 10, FixedMargin 2000 and MiniMargin 3000 give max(2500, 3000)
  // = 3000.
  parts.append(royalty_expression(InputPrice, VolumeMultiple) +
               pl.attr("lit")(trade_cost["FixedMargin"]));
  parts.append(pl.attr("lit")(trade_cost["MiniMargin"]));
  return pl.attr("max_horizontal")(parts);
}

}  // namespace velmora::bindings
