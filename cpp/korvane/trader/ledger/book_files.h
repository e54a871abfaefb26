// The book files: a table mirror written as CSV, replacing the file whole
// (core/replace_file.h), byte for byte as polars writes the frame of the same
// records (core/record_csv.h). An empty mirror writes the header alone, so
// that a file never shows an earlier day's book.
#pragma once

#include <string>
#include <vector>

#include "core/record_csv.h"
#include "core/replace_file.h"

namespace velmora::korvane::trader::ledger {

// The book files in the session's log folder, fixed when the consumer or the
// save thread starts. The two detail files of the trades are the save thread's.
struct BookFiles {
  explicit BookFiles(const std::string& logfile)
      : filename(logfile + "/ProductProperty.csv"),
        positiondetail(logfile + "/positiondetail.csv"),
        positionsfile(logfile + "/positions.csv"),
        positioncombinfile(logfile + "/positioncombine.csv"),
        tradefile(logfile + "/trade.csv"),
        orderfile(logfile + "/order.csv"),
        positiondetailtrade(logfile + "/positiondetailtrade.csv"),
        positioncombinetrade(logfile + "/positioncombinetrade.csv") {}
  std::string filename, positiondetail, positionsfile, positioncombinfile, tradefile, orderfile,
      positiondetailtrade, positioncombinetrade;
};

// Needs no GIL; may be called under data_lock. Throws std::runtime_error when
// the file cannot be written, leaving the previous file whole.
template <class R>
void write_csv(const std::string& path, const std::vector<R>& rows) {
  core::replace_file(path, core::to_csv(rows));
}

}  // namespace velmora::korvane::trader::ledger
