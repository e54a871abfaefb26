// How a CTP record is declared: one list of its members, from which
// VELMORA_RECORD (core/record_macro.h) makes both the members and the field
// table, and a compile-time check that the list is in ascending code-point
// order of the names and that every name begins with an upper-case letter: the
// callback router hands records on as the dict of those fields in that order.
//
//   #define CThostFtdcRspInfoField_FIELDS(X) X(int, ErrorID) X(std::string, ErrorMsg)
//   VELMORA_CTP_RECORD(CThostFtdcRspInfoField, CThostFtdcRspInfoField_FIELDS);
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/record.h"
#include "core/record_macro.h"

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

template <class R>
constexpr bool fields_capitalised() {
  return std::apply(
      [](const auto&... e) { return ((e.name[0] >= 'A' && e.name[0] <= 'Z') && ...); },
      R::fields);
}

}  // namespace velmora::ctp

#define VELMORA_CTP_RECORD(Name, LIST)                                                  \
  struct Name {                                                                         \
    VELMORA_RECORD(Name, LIST)                                                          \
  };                                                                                    \
  static_assert(::velmora::ctp::fields_ascending<Name>(),                              \
                #Name ": fields must be listed in ascending code-point order");         \
  static_assert(::velmora::ctp::fields_capitalised<Name>(),                            \
                #Name ": field names must begin with an upper-case letter")
