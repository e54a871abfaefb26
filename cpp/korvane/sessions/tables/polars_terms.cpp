/*
 * Builds polars expressions for conditions and amounts, and reads frames back into C++ values. An
 * expression such as charge computes nothing by itself; it is evaluated when a frame selects it,
 * as total_sum does.
 */
#include "korvane/sessions/tables/polars_terms.h"

#include <nanobind/stl/string.h>

#include "korvane/sessions/tables/polars_calls.h"

namespace velmora::korvane::trader::tables::pl {

nb::object is_in(const char* name, std::initializer_list<const char*> codes) {
  nb::list texts;
  for (const char* c : codes) texts.append(nb::str(c));
  return col(name).attr("is_in")(texts);
}

nb::object equals(const char* name, nb::handle text) { return col(name).attr("eq")(text); }

nb::object equals(const char* name, const char* text) { return col(name).attr("eq")(text); }

nb::object differs(const char* name, const char* text) { return col(name).attr("ne")(text); }

nb::object when_then(nb::handle condition, nb::handle then) {
  return module().attr("when")(condition).attr("then")(then);
}

// A polars sum skips nulls, but a single NaN would make the whole sum NaN.
nb::object price(const char* name) { return col(name).attr("fill_nan")(nb::none()); }

// With volume 2, price 100, VolumeMultiple 10, by_money 0.0001 and by_volume 1 a row gives 2 ×
// (0.1 + 1) = 2.2.
nb::object charge(nb::handle volume, nb::handle price, double VolumeMultiple,
                  accounting::RatePair rates) {
  return volume * (price * nb::float_(VolumeMultiple) * nb::float_(rates.by_money) +
                   nb::float_(rates.by_volume));
}

long long height(nb::handle frame) { return nb::cast<long long>(frame.attr("height")); }

nb::list to_dicts(nb::handle frame) { return nb::cast<nb::list>(frame.attr("to_dicts")()); }

std::vector<std::string> distinct(nb::handle frame, const char* name) {
  // Without maintain_order polars may return the values in any order.
  nb::object values =
      frame.attr("get_column")(name).attr("unique")(nb::arg("maintain_order") = true);
  std::vector<std::string> out;
  for (nb::handle v : values.attr("to_list")())
    if (!v.is_none()) out.push_back(nb::cast<std::string>(v));
  return out;
}

double total_sum(nb::handle frame, nb::handle amount) {
  return as_double(item(frame.attr("select")(amount.attr("sum")().attr("alias")("total_sum"))));
}

}  // namespace velmora::korvane::trader::tables::pl
