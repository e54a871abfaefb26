// The book files: a table mirror written as CSV, replacing the file whole
// (core/replace_file.h), byte for byte as polars writes the frame of the same
// records (core/record_csv.h). An empty mirror writes the header alone, so
// that a file never shows an earlier day's book.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/record_csv.h"
#include "core/reentrant_mutex.h"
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

// The order in which writers took the rows of the book files that several threads write (the
// save thread, the query answers): a writer takes a ticket with its rows, under data_lock, and
// writes after letting data_lock go, unless a writer with a later ticket has written that file
// already; the file ends with the latest rows taken. Writes go one at a time, and nobody waits
// for one while holding data_lock.
class FileTickets {
 public:
  // Under data_lock, with the rows.
  std::uint64_t take() { return ++taken_; }
  // Without data_lock. Throws what write throws.
  template <class F>
  void write(const std::string& path, std::uint64_t ticket, F&& write) {
    std::lock_guard lk(lock_);
    std::uint64_t& done = written_[path];
    if (done > ticket) return;
    write();
    done = ticket;
  }

 private:
  std::uint64_t taken_ = 0;
  std::mutex lock_;
  std::map<std::string, std::uint64_t> written_;
};

// A book file whose rows were taken under data_lock, to be written after it is let go.
struct PendingWrite {
  std::string path;
  std::uint64_t ticket = 0;
  std::function<void()> write;

  template <class Rows>
  static PendingWrite of(FileTickets& files, std::string path, Rows rows) {
    PendingWrite w{std::move(path), files.take(), {}};
    w.write = [path = w.path, rows = std::move(rows)] { write_csv(path, rows); };
    return w;
  }
  void run(FileTickets& files) { files.write(path, ticket, write); }
};

// Writes rows taken while lk holds data_lock, once lk has let it go, for a file that only the
// caller's thread writes (the files lock orders the files several threads write, and is not
// waited for here: a long write of the save thread would hold up every reader of the books).
// rows: a copy (a table mirror's copy shares its rows), as the mirror itself may change once
// data_lock is let go. Throws as write_csv does.
template <class Rows>
void write_after(std::unique_lock<core::ReentrantMutex>& lk, const std::string& path, Rows rows) {
  lk.unlock();
  write_csv(path, rows);
}

}  // namespace velmora::korvane::trader::ledger
