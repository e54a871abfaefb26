// The columns of a table of records, shared by every table form (polars
// frame, CSV text) so that they all show the same columns with the same values.
//
// A table has one column per field name of R, in table order; a name repeated
// in an optional group makes no second column. The columns of R's own fields
// are always shown; those of an optional group only when some row has the
// group. A row's value in a column is the first field of that name it has;
// a shown column the row has no field for holds a missing value. Only the
// scalar fields are columns; the nested kinds (a record, an optional value, a
// list of records, named values) cannot be a cell and are left out.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/record.h"

namespace velmora::core {

// Hidden: its walks take the callers' lambdas, which may hold nanobind objects (a hidden
// namespace), and a lambda may not be more visible than what it captures.
template <class R>
class __attribute__((visibility("hidden"))) TableLayout {
 public:
  // on_column(name, tag) is called once per column, in column order, with a
  // value-initialised value of the type of the column's first field. shape: a
  // record whose optional groups are shown too (a selection of a table's rows
  // keeps the table's columns).
  template <class OnColumn>
  TableLayout(const std::vector<R>& rows, OnColumn&& on_column, const R* shape = nullptr) {
    for_each_field_type<R>([&](const char* name, auto tag) {
      if (index_.emplace(name, names_.size()).second) {
        names_.push_back(name);
        on_column(name, tag);
      }
    });
    shown_.assign(names_.size(), false);
    mark(R{});
    if (shape) mark(*shape);
    for (const R& r : rows) mark(r);
  }
  explicit TableLayout(const std::vector<R>& rows) : TableLayout(rows, [](const char*, auto) {}) {}

  std::size_t size() const { return names_.size(); }
  const char* name(std::size_t column) const { return names_[column]; }
  bool shown(std::size_t column) const { return shown_[column]; }

  // Calls f(column, value) for every column r has a value for; filled tells
  // afterwards which columns those were.
  template <class F>
  void cells(const R& r, std::vector<bool>& filled, F&& f) const {
    filled.assign(names_.size(), false);
    each_column(r, [&](const char* name, const auto& v) {
      const std::size_t i = index_.at(name);
      if (filled[i]) return;  // a name repeated in a group: the first value counts
      filled[i] = true;
      f(i, v);
    });
  }

 private:
  // Calls f(name, value) for every field of r that is a column (a scalar field).
  template <class F>
  static void each_column(const R& r, F&& f) {
    for_each_field(r, [&](const char* name, const auto& v) {
      if constexpr (is_scalar_field_v<std::decay_t<decltype(v)>>) f(name, v);
    });
  }

  void mark(const R& r) {
    each_column(r, [&](const char* name, const auto&) { shown_[index_.at(name)] = true; });
  }

  std::vector<const char*> names_;
  std::vector<bool> shown_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace velmora::core
