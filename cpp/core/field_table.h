// The field table of a record: its entries, each kept in a base of its own, so that the table of
// a record of many fields is as cheap to compile as a plain struct (a std::tuple of as many
// entries costs the compiler more for each entry it has). Walked with apply_table, which also
// takes a std::tuple of entries, as small tables written by hand may be.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace velmora::core {

namespace detail {

template <std::size_t I, class T>
struct TableLeaf {
  T value;
};

template <class Seq, class... T>
struct TableBase;

template <std::size_t... I, class... T>
struct TableBase<std::index_sequence<I...>, T...> : TableLeaf<I, T>... {
  constexpr explicit TableBase(const T&... t) : TableLeaf<I, T>{t}... {}

  // f(entry...), the entries in table order.
  template <class F>
  constexpr decltype(auto) apply(F&& f) const {
    return std::forward<F>(f)(static_cast<const TableLeaf<I, T>&>(*this).value...);
  }
};

template <std::size_t I, class T>
constexpr const T& leaf_value(const TableLeaf<I, T>& leaf) {
  return leaf.value;
}

}  // namespace detail

template <class... T>
struct FieldTable : detail::TableBase<std::index_sequence_for<T...>, T...> {
  using detail::TableBase<std::index_sequence_for<T...>, T...>::TableBase;
  static constexpr std::size_t size = sizeof...(T);
};

template <class... T>
constexpr FieldTable<T...> make_table(const T&... t) {
  return FieldTable<T...>(t...);
}

// Entry I of a table.
template <std::size_t I, class... T>
constexpr const auto& get(const FieldTable<T...>& table) {
  return detail::leaf_value<I>(table);
}

// The entries of a, then those of b.
template <class... A, class... B>
constexpr FieldTable<A..., B...> table_cat(const FieldTable<A...>& a, const FieldTable<B...>& b) {
  return a.apply([&](const A&... x) {
    return b.apply([&](const B&... y) { return FieldTable<A..., B...>(x..., y...); });
  });
}

// f(entry...) over a field table or a std::tuple of entries.
template <class F, class... T>
constexpr decltype(auto) apply_table(F&& f, const FieldTable<T...>& table) {
  return table.apply(std::forward<F>(f));
}
template <class F, class... T>
constexpr decltype(auto) apply_table(F&& f, const std::tuple<T...>& table) {
  return std::apply(std::forward<F>(f), table);
}

template <class Table>
struct table_size;
template <class... T>
struct table_size<FieldTable<T...>> : std::integral_constant<std::size_t, sizeof...(T)> {};
template <class... T>
struct table_size<std::tuple<T...>> : std::integral_constant<std::size_t, sizeof...(T)> {};

}  // namespace velmora::core
