// The book files: a table mirror written as CSV, replacing the file whole
// (core/replace_file.h), byte for byte as polars writes the frame of the same
// records (core/record_csv.h). An empty mirror writes the header alone, so
// that a file never shows an earlier day's book.
#pragma once

#include <mutex>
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

// Needs no GIL. Throws std::runtime_error when the file cannot be written, leaving the previous
// file whole. rows: any range of records (a vector, a table mirror).
template <class Rows>
void write_csv(const std::string& path, const Rows& rows) {
  core::replace_file(path, core::to_csv(rows));
}

// Writes rows taken while lk holds data_lock, once lk has let it go: the files lock, taken
// before, keeps the files in the order their rows were taken. rows: a copy (a table mirror's
// copy shares its rows), as the mirror itself may change once data_lock is let go. Throws as
// write_csv does; the files lock is let go either way.
template <class Rows>
void write_after(std::unique_lock<std::recursive_mutex>& lk, std::mutex& files_lock,
                 const std::string& path, Rows rows) {
  std::lock_guard files(files_lock);
  lk.unlock();
  write_csv(path, rows);
}

}  // namespace velmora::korvane::trader::ledger
