// data_lock as a user's thread holds it: the session's own re-entrant mutex,
// taken and let go by explicit calls instead of a scope. A recursive mutex
// must be let go by the thread that took it, as often as it took it; the
// holder and its depth are kept here so that a release by any other thread is
// refused instead of corrupting the mutex the workers share.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "korvane/kernel/lock_wait.h"

namespace velmora::korvane::kernel {

class UserLock {
 public:
  // Bound to its mutex for good as the session is built: user threads read it without a lock.
  explicit UserLock(core::ReentrantMutex& m) : m_(m) {}
  UserLock(const UserLock&) = delete;
  UserLock& operator=(const UserLock&) = delete;

  // Takes the lock for the calling thread: waits as long as it takes
  // (timeout none), not at all (0), or up to timeout seconds. True when taken.
  bool acquire(std::optional<double> timeout) {
    if (!take(timeout)) return false;
    const auto me = std::this_thread::get_id();
    if (owner_.load() == me) {
      ++depth_;
    } else {
      owner_.store(me);
      depth_ = 1;
    }
    return true;
  }

  // Lets go one hold of the calling thread; false when it holds none here.
  bool release() {
    if (!held_by_caller()) return false;
    if (--depth_ == 0) owner_.store(std::thread::id());
    m_.unlock();
    return true;
  }

  bool held_by_caller() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  bool take(std::optional<double> timeout) {
    if (!timeout) {
      // The user's own hold waits as a threading.RLock does, whatever call it is made in.
      core::LockUnbound unbounded;
      m_.lock();
      return true;
    }
    return take_within(m_, *timeout);
  }

  core::ReentrantMutex& m_;
  std::atomic<std::thread::id> owner_{};
  long depth_ = 0;  // changed only by the holder
};

}  // namespace velmora::korvane::kernel
