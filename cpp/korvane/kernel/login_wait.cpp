#include "korvane/kernel/login_wait.h"

#include <chrono>
#include <thread>

#include "core/settings.h"

namespace velmora::korvane::kernel {

bool wait_login(const std::atomic<bool>& is_login, const std::function<bool()>& gone) {
  while (!is_login) {
    if (gone()) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(core::settings().login_poll));
  }
  return true;
}

void LoginBell::ring() {
  // Taken so that a waiter between its look and its wait cannot miss the ring.
  { std::lock_guard lk(lock_); }
  rung_.notify_all();
}

bool LoginBell::wait(const std::atomic<bool>& is_login, const std::function<bool()>& gone) {
  std::unique_lock lk(lock_);
  while (!is_login) {
    if (gone()) return false;
    rung_.wait_for(lk, std::chrono::duration<double>(core::settings().login_poll));
  }
  return true;
}

}  // namespace velmora::korvane::kernel
