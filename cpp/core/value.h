// A named value: what a request parameter, a callback's context entry or a
// book entry of named scalars holds. No GIL needed.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace velmora::core {

// None, a truth value, an integer, a float (NaN: no price) or text.
using Value = std::variant<std::monostate, bool, long long, double, std::string>;

inline bool is_none(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Python's truth of the value: None, False, 0, 0.0 and "" are false.
inline bool truthy(const Value& v) {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return !x.empty();
        } else {
          return x != 0;
        }
      },
      v);
}

// The Python type the value has when handed to Python: "NoneType", "bool", "int", "float", "str".
inline const char* type_name(const Value& v) {
  static constexpr const char* names[] = {"NoneType", "bool", "int", "float", "str"};
  return names[v.index()];
}

}  // namespace velmora::core
