// The wait of a session's worker for the login: requests are served and sent only once the
// session is logged in.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/export.h"

namespace velmora::korvane::kernel {

// Waits until is_login holds, looking again every login_poll; false as soon as gone() holds (the
// session's API released or the session closing), since no login follows then. GIL not held.
VELMORA_API bool wait_login(const std::atomic<bool>& is_login, const std::function<bool()>& gone);

// The same without the poll, for a session that rings the bell as it logs in and as it goes:
// a worker started just before the login takes its first item at once rather than a poll later.
// The poll stays as a bound, for a gone() that turns true without a ring.
class VELMORA_API LoginBell {
 public:
  void ring();
  bool wait(const std::atomic<bool>& is_login, const std::function<bool()>& gone);

 private:
  std::mutex lock_;
  std::condition_variable rung_;
};

}  // namespace velmora::korvane::kernel
