#include "korvane/kernel/login_wait.h"

#include <chrono>

#include "core/settings.h"

namespace velmora::korvane::kernel {

void LoginBell::ring() {
  // Taken so that a waiter between its look and its wait cannot miss the ring.
  { std::lock_guard lk(lock_); }
  rung_.notify_all();
}

bool LoginBell::wait(const std::atomic<bool>& is_login, const std::function<bool()>& gone) const {
  for (;;) {
    if (is_login) return true;
    if (gone()) return false;
    pause(is_login, gone);
  }
}

void LoginBell::pause(const std::atomic<bool>& is_login, const std::function<bool()>& gone) const {
  std::unique_lock lk(lock_);
  if (is_login || gone()) return;
  rung_.wait_for(lk, std::chrono::duration<double>(core::settings().login_poll));
}

}  // namespace velmora::korvane::kernel
