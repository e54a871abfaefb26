// Compile-time check that a CTP record's field table lists its fields in
// ascending code-point order of their names, the order in which the callback
// router hands records on.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/record.h"

namespace velmora::ctp {

namespace core = velmora::core;

template <class R>
constexpr bool fields_ascending() {
  return std::apply(
      [](const auto&... e) {
        const std::string_view names[] = {std::string_view(e.name)...};
        for (std::size_t i = 1; i < sizeof...(e); ++i)
          if (!(names[i - 1] < names[i])) return false;
        return true;
      },
      R::fields);
}

}  // namespace velmora::ctp
