// Table forms of records: polars frames and CSV rows, and the way back.
// Included by record_py.h; every function expects the GIL to be held.
//
// A frame has one row per record and the table's columns in table order. The
// columns of an optional group appear only when some record has the group;
// rows without it hold nulls there. Text and char columns are String, int
// Int64, double Float64, bool Boolean, DateTime Datetime("us") without a time
// zone. Only scalar fields are columns
// (core/record_table.h): a nested record, an optional value, a list of records
// or named values cannot be one cell of a CSV file, so they are left out of
// the frame and the CSV row, and a record read back keeps their defaults.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/record_table.h"

namespace velmora::core {

namespace detail {
// polars dtype name for a scalar field type.
inline const char* polars_dtype(const std::string&) { return "String"; }
inline const char* polars_dtype(char) { return "String"; }
inline const char* polars_dtype(int) { return "Int64"; }
inline const char* polars_dtype(long long) { return "Int64"; }
inline const char* polars_dtype(double) { return "Float64"; }
inline const char* polars_dtype(bool) { return "Boolean"; }
inline const char* polars_dtype(const DateTime&) { return "Datetime"; }
VELMORA_API nb::object polars_type(const char* dtype_name);
// polars.DataFrame(columns, schema=schema)
VELMORA_API nb::object frame_from_columns(nb::dict columns, nb::dict schema);
// The first row of frame as write_csv writes it, without header and line end.
VELMORA_API std::string frame_first_csv_row(nb::handle frame);
// polars.read_csv over CSV text (with its header line), with the dtypes of
// schema for the columns it names.
VELMORA_API nb::object frame_from_csv(std::string_view text, nb::dict schema);
}  // namespace detail

// Every column a frame of R can have, optional groups included, mapped to its
// polars dtype: the schema_overrides for reading a CSV file of R back, so that
// codes and dates such as "1" or "20250101" stay text.
template <class R>
nb::dict frame_schema() {
  nb::dict schema;
  for_each_field_type<R>([&](const char* name, auto tag) {
    schema[name] = detail::polars_type(detail::polars_dtype(tag));
  });
  return schema;
}

// shape: a record whose optional groups the frame shows as columns too (null
// where a row lacks them), so that a selection of a table's rows keeps the
// table's columns.
template <class R>
nb::object to_frame(const std::vector<R>& rows, const R* shape = nullptr) {
  std::vector<const char*> dtypes;
  const TableLayout<R> layout(
      rows, [&](const char*, auto tag) { dtypes.push_back(detail::polars_dtype(tag)); }, shape);
  std::vector<nb::list> cols(layout.size());
  std::vector<bool> filled;
  for (const R& r : rows) {
    layout.cells(r, filled, [&](std::size_t i, const auto& v) { cols[i].append(to_python(v)); });
    for (std::size_t i = 0; i < layout.size(); ++i) {
      if (layout.shown(i) && !filled[i]) cols[i].append(nb::none());
    }
  }
  nb::dict columns;
  nb::dict schema;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (!layout.shown(i)) continue;
    columns[layout.name(i)] = cols[i];
    schema[layout.name(i)] = detail::polars_type(dtypes[i]);
  }
  return detail::frame_from_columns(columns, schema);
}

// The record as a row of a CSV file that polars writes for to_frame({r}):
// no header, no line end.
template <class R>
std::string to_csv_row(const R& r) {
  return detail::frame_first_csv_row(to_frame(std::vector<R>{r}));
}

// One record per row of a polars frame, read with from_dict: columns the
// table does not know are ignored, nulls count as absent values.
template <class R>
std::vector<R> from_frame(nb::handle frame) {
  std::vector<R> out;
  nb::object rows = frame.attr("iter_rows")(nb::arg("named") = true);
  for (nb::handle row : rows) out.push_back(from_dict<R>(row));
  return out;
}

// Records from CSV text with a header line, as polars writes a frame of R.
template <class R>
std::vector<R> from_csv(std::string_view text) {
  return from_frame<R>(detail::frame_from_csv(text, frame_schema<R>()));
}

}  // namespace velmora::core
