/*
 * Turns an ordered book of named values into a Python dict, in the book's order.
 */
#include "korvane/trader/session/field_map.h"

#include "core/record_py.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

nb::dict to_python(const OrderedMap<FieldMap>& book) {
  nb::dict d;
  for (const auto& [k, v] : book) d[core::to_python(k)] = core::to_python(v);
  return d;
}

}  // namespace velmora::korvane::trader
