/*
 * Makes the polars calls for the frame templates, looking the module up on each call, and passes a
 * Python exception on to the caller.
 */
#include <string>
#include <string_view>

#include "core/record_py.h"

namespace velmora::core::detail {

nb::object polars_type(const char* dtype_name) {
  nb::object type = nb::module_::import_("polars").attr(dtype_name);
  // A date-time field holds microseconds and no time zone.
  if (std::string_view(dtype_name) == "Datetime") return type(nb::arg("time_unit") = "us");
  // The other dtypes are handed over as the class itself, not an instance.
  return type;
}

nb::object frame_from_columns(nb::dict columns, nb::dict schema) {
  return nb::module_::import_("polars").attr("DataFrame")(columns, nb::arg("schema") = schema);
}

std::string frame_first_csv_row(nb::handle frame) {
  nb::object text =
      frame.attr("head")(1).attr("write_csv")(nb::arg("include_header") = false);
  std::string row = nb::str(text).c_str();
  while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.pop_back();
  return row;
}

nb::object frame_from_csv(std::string_view text, nb::dict schema) {
  nb::module_ pl = nb::module_::import_("polars");
  // read_csv takes bytes as the content itself; a str would be read as a file path.
  nb::object data = nb::bytes(text.data(), text.size());
  return pl.attr("read_csv")(data, nb::arg("schema_overrides") = schema);
}

}  // namespace velmora::core::detail
