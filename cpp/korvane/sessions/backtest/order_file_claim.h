// The order file of a backtest, its own while the session lives. Backtests given the same folder
// (the default is the package's own) would otherwise overwrite each other's order.csv: the
// first takes order.csv, one that finds it taken by a backtest not yet ended order_2.csv, and so
// on (a backtest whose replay is over still fills and writes orders until it is ended).
// A file is taken through an exclusive lock on a lock file beside it, which is let go once the
// backtest no longer writes the file (release), when the session ends, or when its process dies.
#pragma once

#include <atomic>
#include <string>

namespace velmora::korvane::backtest {

class OrderFileClaim {
 public:
  // Takes the first free order file of folder; throws std::runtime_error when none can be taken.
  explicit OrderFileClaim(const std::string& folder);
  ~OrderFileClaim();
  OrderFileClaim(const OrderFileClaim&) = delete;
  OrderFileClaim& operator=(const OrderFileClaim&) = delete;

  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  // Lets go of the file, once: the next backtest on the folder may take it.
  void release();

 private:
  std::atomic<int> fd_{-1};
  std::string name_, path_;
};

}  // namespace velmora::korvane::backtest
