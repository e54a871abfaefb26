/*
 * Claims an order file by holding an exclusive flock on its lock file; the open descriptor in fd_
 * is the claim, and closing it ends the claim. With order.csv and order_2.csv taken, the loop
 * reaches n = 3 and claims order_3.csv.
 */
#include "korvane/sessions/backtest/order_file_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::korvane::backtest {

OrderFileClaim::OrderFileClaim(const std::string& folder) {
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = n == 1 ? "order.csv" : "order_" + std::to_string(n) + ".csv";
    const std::string lock = folder + "/" + name + ".lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
      throw std::runtime_error("cannot open " + lock + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      name_ = name;
      path_ = folder + "/" + name;
      return;
    }
    // Saved first, since close may change errno.
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK)
      throw std::runtime_error("cannot lock " + lock + ": " + std::strerror(err));
  }
  throw std::runtime_error("no free order file in " + folder);
}

void OrderFileClaim::release() {
  // The exchange hands the descriptor to one caller, so release followed by the destructor closes
  // it once.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

OrderFileClaim::~OrderFileClaim() { release(); }

}  // namespace velmora::korvane::backtest
