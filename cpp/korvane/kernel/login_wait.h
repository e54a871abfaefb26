// The wait of a session's workers for the login: requests are served and sent, returns and
// quotes handled, only once the session is logged in.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/export.h"

namespace velmora::korvane::kernel {

// Every session rings its bell as a login completes and as it goes, so a worker waiting for the
// login takes up its work at once rather than a poll later. The poll (login_poll) stays as a
// bound, for a gone() that turns true without a ring. gone(): no login follows (the session's
// API released, or the session closing). GIL not held.
class VELMORA_API LoginBell {
 public:
  void ring();
  // Waits until is_login holds; false as soon as gone() holds.
  bool wait(const std::atomic<bool>& is_login, const std::function<bool()>& gone) const;
  // One look of a worker that has work of its own between looks: returns at once when is_login
  // or gone() holds, else at the next ring, or after login_poll at most.
  void pause(const std::atomic<bool>& is_login, const std::function<bool()>& gone) const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable rung_;
};

}  // namespace velmora::korvane::kernel
