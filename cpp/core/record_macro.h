// Declaring a record so that every member is named once: one list gives both
// the members and the field table, in list order, so no member can be missing
// from the table or listed under another name.
//
//   #define FOO_FIELDS(X) X(std::string, InstrumentID) X(int, Volume)
//   struct Foo {
//     VELMORA_RECORD(Foo, FOO_FIELDS)
//   };
//
// Each member is value-initialised: empty text, '\0' for an unset code, 0 and
// 0.0 for numbers.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

#include "core/record.h"

namespace velmora::core::detail {

// The end of a list of table entries made by a macro, so that every entry can
// carry its own trailing comma.
struct EndOfTable {};

template <class Tuple, std::size_t... I>
constexpr auto first_entries(const Tuple& t, std::index_sequence<I...>) {
  return std::make_tuple(std::get<I>(t)...);
}

// The table of the given entries; the last argument is the EndOfTable marker.
template <class... E>
constexpr auto field_table(const E&... e) {
  static_assert(sizeof...(E) >= 1);
  return first_entries(std::make_tuple(e...), std::make_index_sequence<sizeof...(E) - 1>{});
}

}  // namespace velmora::core::detail

#define VELMORA_RECORD_MEMBER(type, name) type name{};
#define VELMORA_RECORD_ENTRY(type, name) \
  ::velmora::core::field(#name, &velmora_record_self::name),

#define VELMORA_RECORD(Self, LIST)                          \
  LIST(VELMORA_RECORD_MEMBER)                               \
  using velmora_record_self = Self;                         \
  static constexpr auto fields = ::velmora::core::detail::field_table( \
      LIST(VELMORA_RECORD_ENTRY)::velmora::core::detail::EndOfTable{});
