// The value of a book entry (a position, an order, the funds...) as an ordered
// set of named scalars. The books hold these until the typed records of the
// order, trade and position subsystems take their place; the conversion to a
// Python dict keeps the key order.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/export.h"
#include "korvane/trader/session/ordered_map.h"

namespace velmora::korvane::trader {

// None, a truth value, an integer, a float (NaN: no price) or text.
using Scalar = std::variant<std::monostate, bool, long long, double, std::string>;

struct FieldMap {
  std::vector<std::pair<std::string, Scalar>> items;
};

// Fresh Python objects; the GIL must be held.
VELMORA_API nanobind::object to_python(const Scalar& v);
VELMORA_API nanobind::dict to_python(const FieldMap& m);
// A book of such entries, keys in book order.
VELMORA_API nanobind::dict to_python(const OrderedMap<FieldMap>& book);

}  // namespace velmora::korvane::trader
