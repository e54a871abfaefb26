/*
 * Writes a frame as CSV through its Python write_csv method, with nulls as empty fields.
 */
#include "korvane/trader/books/tables.h"

namespace velmora::korvane::trader::books::detail {

namespace nb = nanobind;

void write_frame_csv(nb::handle frame, const std::string& path) {
  frame.attr("write_csv")(nb::str(path.data(), path.size()), nb::arg("null_value") = "");
}

}  // namespace velmora::korvane::trader::books::detail
