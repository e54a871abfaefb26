// Table forms of records: polars frames and CSV rows. Included by record_py.h.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <vector>

namespace velmora::core {

namespace detail {
// polars dtype name for a scalar field type.
inline const char* polars_dtype(const std::string&) { return "String"; }
inline const char* polars_dtype(char) { return "String"; }
inline const char* polars_dtype(int) { return "Int64"; }
inline const char* polars_dtype(long long) { return "Int64"; }
inline const char* polars_dtype(double) { return "Float64"; }
inline const char* polars_dtype(bool) { return "Boolean"; }
nb::object frame_from_columns(nb::dict columns, nb::dict schema);
std::string frame_first_csv_row(nb::handle frame);
}  // namespace detail

template <class R>
nb::object to_frame(const std::vector<R>& rows) {
  nb::dict columns;
  nb::dict schema;
  nb::module_ pl = nb::module_::import_("polars");
  // Columns of the whole table, optional groups included, so that every row
  // has every column; a row without its group gives nulls there.
  for_each_field_type<R>([&](const char* name, auto tag) {
    if (!columns.contains(name)) {
      columns[name] = nb::list();
      schema[name] = pl.attr(detail::polars_dtype(tag));
    }
  });
  for (const R& r : rows) {
    nb::dict seen;
    for_each_field(r, [&](const char* name, const auto& v) {
      nb::list(columns[name]).append(to_python(v));
      seen[name] = nb::none();
    });
    for (auto item : columns) {
      if (!seen.contains(item.first)) nb::list(item.second).append(nb::none());
    }
  }
  return detail::frame_from_columns(columns, schema);
}

template <class R>
std::string to_csv_row(const R& r) {
  return detail::frame_first_csv_row(to_frame(std::vector<R>{r}));
}

}  // namespace velmora::core
