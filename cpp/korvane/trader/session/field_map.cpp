#include "korvane/trader/session/field_map.h"

#include <type_traits>

#include "core/record_py.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

nb::object to_python(const Scalar& v) {
  return std::visit(
      [](const auto& x) -> nb::object {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nb::none();
        } else {
          return core::to_python(x);
        }
      },
      v);
}

nb::dict to_python(const FieldMap& m) {
  nb::dict d;
  for (const auto& [k, v] : m.items) d[k.c_str()] = to_python(v);
  return d;
}

nb::dict to_python(const OrderedMap<FieldMap>& book) {
  nb::dict d;
  for (const auto& [k, v] : book) d[nb::str(k.data(), k.size())] = to_python(v);
  return d;
}

}  // namespace velmora::korvane::trader
