// The columns of a table of records, shared by every table form (polars
// frame, CSV text) so that they all show the same columns with the same values.
//
// A table has one column per field name of R, in table order; a name repeated
// in an optional group makes no second column. The columns of R's own fields
// are always shown; those of an optional group only when some row has the
// group. A row's value in a column is the first field of that name it has;
// a shown column the row has no field for holds a missing value. Only the
// scalar fields and the nullable columns are columns; the nested kinds (a record, an optional value, a
// list of records, named values) cannot be a cell and are left out.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/record.h"

namespace velmora::core {

// The number of scalar fields of R's table, optional groups included.
template <class R>
std::size_t scalar_field_count() {
  static const std::size_t n = [] {
    std::size_t count = 0;
    for_each_field_type<R>([&](const char*, auto) { ++count; });
    return count;
  }();
  return n;
}

// Calls f(k, value) for every present scalar field of r, where k counts the scalar fields of
// the table in table order, those of an absent optional group included (for_each_field_type
// counts the same way).
template <class R, class F>
void for_each_scalar_field(const R& r, std::size_t& k, F&& f) {
  apply_table(
      [&](const auto&... entry) {
        (
            [&](const auto& e) {
              using E = std::decay_t<decltype(e)>;
              if constexpr (is_optional_group<E>::value) {
                const auto& opt = r.*(e.member);
                if (opt)
                  for_each_scalar_field(*opt, k, f);
                else
                  k += scalar_field_count<typename E::group_type>();
              } else if constexpr (is_scalar_field_v<typename E::value_type> ||
                                   is_nullable_column<E>::value) {
                f(k++, r.*(e.member));
              }
            }(entry),
            ...);
      },
      R::fields);
}

// Hidden: its walks take the callers' lambdas, which may hold nanobind objects (a hidden
// namespace), and a lambda may not be more visible than what it captures.
template <class R>
class __attribute__((visibility("hidden"))) TableLayout {
 public:
  // on_column(name, tag) is called once per column, in column order, with a
  // value-initialised value of the type of the column's first field. rows: any range of
  // records of R. shape: a record whose optional groups are shown too (a selection of a table's
  // rows keeps the table's columns).
  template <class Rows, class OnColumn>
  TableLayout(const Rows& rows, OnColumn&& on_column, const R* shape = nullptr) {
    std::unordered_map<std::string_view, std::size_t> index;
    for_each_field_type<R>([&](const char* name, auto tag) {
      auto [at, fresh] = index.emplace(name, names_.size());
      if (fresh) {
        names_.push_back(name);
        on_column(name, tag);
      }
      column_of_.push_back(at->second);
    });
    shown_.assign(names_.size(), false);
    mark(R{});
    if (shape) mark(*shape);
    // Rows add the fields of the optional groups they hold; once every column shows (a record
    // without optional groups), no row can add one, and a table of a long day is not walked.
    for (const R& r : rows) {
      if (all_shown()) break;
      mark(r);
    }
  }
  template <class Rows>
  explicit TableLayout(const Rows& rows) : TableLayout(rows, [](const char*, auto) {}) {}

  std::size_t size() const { return names_.size(); }
  const char* name(std::size_t column) const { return names_[column]; }
  bool shown(std::size_t column) const { return shown_[column]; }

  // Calls f(column, value) for every column r has a value for; filled tells
  // afterwards which columns those were. Each field goes to the column its place in the table
  // gives, found once for the layout.
  template <class F>
  void cells(const R& r, std::vector<bool>& filled, F&& f) const {
    filled.assign(names_.size(), false);
    std::size_t k = 0;
    for_each_scalar_field(r, k, [&](std::size_t field, const auto& v) {
      const std::size_t i = column_of_[field];
      if (filled[i]) return;  // a name repeated in a group: the first value counts
      filled[i] = true;
      f(i, v);
    });
  }

 private:
  bool all_shown() const {
    for (bool b : shown_)
      if (!b) return false;
    return true;
  }
  void mark(const R& r) {
    std::size_t k = 0;
    for_each_scalar_field(
        r, k, [&](std::size_t field, const auto&) { shown_[column_of_[field]] = true; });
  }

  std::vector<const char*> names_;
  std::vector<bool> shown_;
  std::vector<std::size_t> column_of_;  // the column of each scalar field, in table order
};

}  // namespace velmora::core
