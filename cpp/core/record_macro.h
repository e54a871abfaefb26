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

#include "core/field_table.h"
#include "core/record.h"

namespace velmora::core::detail {

// The start of a list of table entries made by a macro, so that every entry can carry its own
// leading comma.
struct StartOfTable {};

// The table of the given entries, in order.
template <class... E>
constexpr FieldTable<E...> field_table(StartOfTable, const E&... e) {
  return FieldTable<E...>(e...);
}

}  // namespace velmora::core::detail

#define VELMORA_RECORD_MEMBER(type, name) type name{};
#define VELMORA_RECORD_ENTRY(type, name) \
  , ::velmora::core::field(#name, &velmora_record_self::name)

#define VELMORA_RECORD_NAME(type, name) #name,

// Besides the members and the table, the names alone in list order (velmora_field_names), for
// checks of the list that need no walk over the table.
#define VELMORA_RECORD(Self, LIST)                                   \
  LIST(VELMORA_RECORD_MEMBER)                                        \
  using velmora_record_self = Self;                                  \
  static constexpr auto fields = ::velmora::core::detail::field_table( \
      ::velmora::core::detail::StartOfTable{} LIST(VELMORA_RECORD_ENTRY)); \
  static constexpr const char* velmora_field_names[] = {LIST(VELMORA_RECORD_NAME)};
