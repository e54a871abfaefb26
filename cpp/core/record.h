// Typed records and their field tables.
//
// Every record is a plain struct whose members carry the names users see as
// dict keys, plus one field table: the ordered list of (name, member) pairs in
// the key order of the record's dict form. Everything that turns a record into
// another form (dict, polars columns, CSV row, JSON, repr) or reads it back
// walks this table; nothing converts a record by hand.
//
//   struct Foo {
//     std::string InstrumentID;
//     char Direction = '0';
//     int Volume = 0;
//     double Price = 0.0;
//     Leg leg;                             // a nested record: a dict under "leg"
//     std::optional<Leg> other;            // a dict or None under "other"
//     std::vector<Trade> trades;           // a list of dicts under "trades"
//     NamedValues params;                  // a dict of named values under "params"
//     std::optional<Rates> rates;          // its keys appended only when present
//     static constexpr auto fields = std::make_tuple(
//         velmora::core::field("InstrumentID", &Foo::InstrumentID),
//         velmora::core::field("Direction", &Foo::Direction),
//         velmora::core::field("Volume", &Foo::Volume),
//         velmora::core::field("Price", &Foo::Price),
//         velmora::core::field("leg", &Foo::leg),
//         velmora::core::field("other", &Foo::other),
//         velmora::core::field("trades", &Foo::trades),
//         velmora::core::field("params", &Foo::params),
//         velmora::core::optional_group(&Foo::rates));
//   };
//
// A record whose members are all named once in a list is better declared with
// VELMORA_RECORD (core/record_macro.h), which makes members and table from it.
//
// The scalar fields are the columns of the table forms (polars, CSV), and so is
// an optional scalar declared with nullable_column; the other nested kinds
// (records, optional values, lists of records, named values) have no column
// there and are left out of those forms (core/record_frame.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/date_time.h"
#include "core/field_table.h"
#include "core/named_values.h"

namespace velmora::core {

// A number a record holds as missing (a profit that cannot be had without a price): a NaN of its
// own bits, so that arithmetic and comparisons treat it as any NaN, while every form of the
// record shows a missing value (None, a null cell, an empty CSV field, null in JSON), which
// polars' sums leave out. Any other NaN shows as NaN.
inline constexpr std::uint64_t kMissingNumberBits = 0x7ff8'6d69'7373'0000ULL;
inline double missing_number() { return std::bit_cast<double>(kMissingNumberBits); }
inline bool is_missing_number(double v) {
  return std::bit_cast<std::uint64_t>(v) == kMissingNumberBits;
}

// A record: a type with a field table.
template <class T>
concept Record = requires { T::fields; };

// A copy of a record of any type (core/any_record.h), shown as its dict or None.
class AnyRecord;

// The scalar types a field may have. Text is std::string, one-character CTP
// codes are char, volumes int, money and prices double (NaN: no price), the
// time of a quote a DateTime (a naive datetime in Python).
template <class T>
inline constexpr bool is_scalar_field_v =
    std::is_same_v<T, std::string> || std::is_same_v<T, char> || std::is_same_v<T, int> ||
    std::is_same_v<T, long long> || std::is_same_v<T, double> || std::is_same_v<T, bool> ||
    std::is_same_v<T, DateTime>;

template <class T>
struct is_field_type : std::bool_constant<is_scalar_field_v<T>> {};
template <Record S>
struct is_field_type<S> : std::true_type {};
template <class T>
struct is_field_type<std::optional<T>>
    : std::bool_constant<is_scalar_field_v<T> || Record<T>> {};
template <Record S>
struct is_field_type<std::vector<S>> : std::true_type {};
template <>
struct is_field_type<NamedValues> : std::true_type {};
template <>
struct is_field_type<AnyRecord> : std::true_type {};

// The types a field may have: a scalar; a nested record; an optional scalar or
// record (None when absent); a list of records; named values; any record.
template <class T>
inline constexpr bool is_field_type_v = is_field_type<T>::value;

template <class R, class T>
struct Field {
  static_assert(is_field_type_v<T>,
                "field type must be a scalar, a record, an optional scalar or record, a list "
                "of records, NamedValues or AnyRecord");
  using record_type = R;
  using value_type = T;
  const char* name;
  T R::* member;
};

// A sub-record kept in std::optional: its fields follow the record's own when
// it is present and are left out when it is not.
template <class R, class S>
struct OptionalGroup {
  using record_type = R;
  using group_type = S;
  std::optional<S> R::* member;
};

template <class R, class T>
constexpr Field<R, T> field(const char* name, T R::* member) {
  return {name, member};
}

template <class R, class S>
constexpr OptionalGroup<R, S> optional_group(std::optional<S> R::* member) {
  return {member};
}

// An optional scalar that is a column of the table forms as well, a missing value where it is
// absent, where the column must show even while every row lacks a value (a backtest order's
// win: none for an opening fill, yet a column of the order file).
template <class R, class T>
struct NullableColumn : Field<R, std::optional<T>> {
  static_assert(is_scalar_field_v<T>, "a nullable column holds a scalar");
};

template <class R, class T>
constexpr NullableColumn<R, T> nullable_column(const char* name, std::optional<T> R::* member) {
  return {{name, member}};
}

template <class E>
struct is_nullable_column : std::false_type {};
template <class R, class T>
struct is_nullable_column<NullableColumn<R, T>> : std::true_type {};

template <class E>
struct is_optional_group : std::false_type {};
template <class R, class S>
struct is_optional_group<OptionalGroup<R, S>> : std::true_type {};

// Calls f(name, value) for every present field of r, in table order;
// value is a const reference to the member.
template <class R, class F>
void for_each_field(const R& r, F&& f) {
  apply_table(
      [&](const auto&... entry) {
        (
            [&](const auto& e) {
              using E = std::decay_t<decltype(e)>;
              if constexpr (is_optional_group<E>::value) {
                const auto& opt = r.*(e.member);
                if (opt) for_each_field(*opt, f);
              } else {
                f(e.name, r.*(e.member));
              }
            }(entry),
            ...);
      },
      R::fields);
}

// Calls f(name, value&) for every field of r, in table order, as a writer:
// an optional group is handed over as its own walk through fm(group_fields),
// where the callback decides whether the group is present.
template <class R, class F>
void for_each_field_mut(R& r, F&& f) {
  apply_table(
      [&](const auto&... entry) {
        (
            [&](const auto& e) {
              using E = std::decay_t<decltype(e)>;
              if constexpr (is_optional_group<E>::value) {
                using S = typename E::group_type;
                auto& opt = r.*(e.member);
                S tmp = opt ? *opt : S{};
                bool any = false;
                for_each_field_mut(tmp, [&](const char* name, auto& value) {
                  if (f(name, value)) any = true;
                });
                if (any) opt = std::move(tmp);
              } else {
                f(e.name, r.*(e.member));
              }
            }(entry),
            ...);
      },
      R::fields);
}

// Calls f(name, tag) for every scalar field of the table (the columns of its
// table forms), optional groups included, where tag is a value-initialised T
// naming the field's type. Used where only the shape is wanted (column
// schemas, headers).
template <class R, class F>
void for_each_field_type(F&& f) {
  apply_table(
      [&](const auto&... entry) {
        (
            [&](const auto& e) {
              using E = std::decay_t<decltype(e)>;
              if constexpr (is_optional_group<E>::value) {
                for_each_field_type<typename E::group_type>(f);
              } else if constexpr (is_nullable_column<E>::value) {
                f(e.name, typename E::value_type::value_type{});
              } else if constexpr (is_scalar_field_v<typename E::value_type>) {
                f(e.name, typename E::value_type{});
              }
            }(entry),
            ...);
      },
      R::fields);
}

// True when the record shows the key: a field of its table, or of a group that is present.
template <class R>
bool has_field(const R& r, std::string_view key) {
  bool found = false;
  for_each_field(r, [&](const char* name, const auto&) { found = found || key == name; });
  return found;
}

template <class R>
constexpr std::size_t field_count() {
  return table_size<std::decay_t<decltype(R::fields)>>::value;
}

}  // namespace velmora::core
