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
#include <iterator>
#include <string_view>

#include "core/record.h"
#include "core/record_macro.h"

namespace velmora::ctp {

namespace core = velmora::core;

template <class R>
constexpr bool fields_ascending() {
  const auto& names = R::velmora_field_names;
  for (std::size_t i = 1; i < std::size(names); ++i)
    if (!(std::string_view(names[i - 1]) < std::string_view(names[i]))) return false;
  return true;
}

template <class R>
constexpr bool fields_capitalised() {
  for (const char* name : R::velmora_field_names)
    if (!(name[0] >= 'A' && name[0] <= 'Z')) return false;
  return true;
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
