// The book files: a table mirror written as CSV through polars, replacing the
// file. A header line, one line per row, "\n" line ends, quoting only where a
// field needs it, a missing value as an empty field. An empty mirror writes
// the header alone, so that a file never shows an earlier day's book.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <vector>

#include "core/record_py.h"

namespace velmora::korvane::trader::books {

namespace detail {
// frame.write_csv(path); GIL held.
void write_frame_csv(nanobind::handle frame, const std::string& path);
}  // namespace detail

// Takes the GIL; may be called under data_lock.
template <class R>
void write_csv(const std::string& path, const std::vector<R>& rows) {
  nanobind::gil_scoped_acquire gil;
  detail::write_frame_csv(core::to_frame(rows), path);
}

}  // namespace velmora::korvane::trader::books
