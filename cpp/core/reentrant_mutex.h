// A re-entrant mutex that knows whether the calling thread holds it, however that thread took it:
// a scope, an explicit hold, a condition wait taking it back. A call that would wait for something
// only another thread's hold of the lock brings can then answer at once instead of waiting on
// itself. It can also run a hook as a thread lets go of its last hold, for what other threads
// left to be done under the mutex when they found it taken.
//
// A call that has a time-out of its own bounds its thread's waits for such a mutex (LockBound):
// a wait for a mutex another thread holds then gives up at the bound and throws
// LockWaitExpired, so that no such call waits for ever on a lock held by a thread that in turn
// waits for this one (two sessions whose callbacks call each other, say). Every other call of a
// user bounds each of its waits on its own (LockWaitBound): a read of a book has no time-out, but
// it never waits for ever either.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/export.h"

namespace velmora::core {

// Thrown by ReentrantMutex::lock() once the calling thread's bound passed. Not a std::exception:
// code that turns a failure into an answer of its own lets it pass on to the call that set the
// bound, which alone knows what its caller is told. `seconds` is the per-wait bound that ended
// the wait and `what` the call that set it (LockWaitBound); 0 and null when a LockBound's
// deadline ended it.
struct LockWaitExpired {
  double seconds = 0.0;
  const char* what = nullptr;
};

// The calling thread's bound, none when it has none.
VELMORA_API const timespec* lock_bound();

// Whether the calling thread has a bound or a per-wait bound (LockWaitBound).
VELMORA_API bool lock_waits_bounded();

// When the calling thread's wait for a mutex, starting now, must end, by its bound and its
// per-wait bound, whichever comes first. Only for a thread whose waits are bounded.
VELMORA_API timespec next_wait_until();

// For its scope, bounds the calling thread's waits for a ReentrantMutex it does not hold already:
// to `seconds` from now, or to the bound of an enclosing scope when that is earlier.
class VELMORA_API LockBound {
 public:
  explicit LockBound(double seconds);
  ~LockBound();
  LockBound(const LockBound&) = delete;
  LockBound& operator=(const LockBound&) = delete;

 protected:
  struct Unbounded {};
  explicit LockBound(Unbounded);

 private:
  bool had_;
  timespec before_;
};

// For its scope, bounds each of the calling thread's waits for a ReentrantMutex it does not hold
// already to `seconds` from when that wait starts (the smaller when scopes nest), however long
// the scope lasts: a wait ends only if another thread held the mutex that long. `what` names the
// call in the LockWaitExpired it throws.
class VELMORA_API LockWaitBound {
 public:
  LockWaitBound(double seconds, const char* what);
  ~LockWaitBound();
  LockWaitBound(const LockWaitBound&) = delete;
  LockWaitBound& operator=(const LockWaitBound&) = delete;

 private:
  double before_;
  const char* before_what_;
};

// Lifts both bounds for its scope: for a lock taken back where it cannot throw (a condition
// variable's wait takes its lock back in a destructor), or a user's own hold, which waits as
// threading.RLock does.
class VELMORA_API LockUnbound : LockBound {
 public:
  LockUnbound();
  ~LockUnbound();

 private:
  double per_wait_;
};

class ReentrantMutex {
 public:
  using native_handle_type = std::recursive_mutex::native_handle_type;

  void lock() {
    if (!held_by_this_thread() && lock_waits_bounded()) {
      // The clock is read only when the mutex is taken.
      if (try_lock()) return;
      if (!try_lock_until(next_wait_until())) throw_expired();
      return;
    }
    m_.lock();
    taken();
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    taken();
    return true;
  }
  // Waits for the mutex until `until` on the monotonic clock at most; true when taken.
  bool try_lock_until(const timespec& until) {
    if (pthread_mutex_clocklock(m_.native_handle(), CLOCK_MONOTONIC, &until) != 0) return false;
    taken();
    return true;
  }
  void unlock() {
    const bool last = --depth_ == 0;
    if (last) owner_.store(std::thread::id(), std::memory_order_relaxed);
    m_.unlock();
    if (last && let_go_) {
      // Pairs with let_go_asked(): either this thread sees what the asker left, or the asker's
      // try_lock finds the mutex free.
      std::atomic_thread_fence(std::memory_order_seq_cst);
      let_go_(let_go_arg_);
    }
  }

  // The hook run by a thread right after it lets go of its last hold (none: no hook). Set while
  // no other thread uses the mutex: as it is made, and before it is destroyed.
  void on_let_go(void (*hook)(void*), void* arg) {
    let_go_ = hook;
    let_go_arg_ = arg;
  }
  // Called by a thread that left work for the hook, before its own try_lock.
  static void let_go_asked() { std::atomic_thread_fence(std::memory_order_seq_cst); }

  // True while the calling thread holds the mutex at least once. Only the holder writes the
  // owner, so a thread can see its own id there only while it holds the mutex.
  bool held_by_this_thread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  // The LockWaitExpired of the calling thread's bound that ended its wait.
  [[noreturn]] VELMORA_API static void throw_expired();

  void taken() {
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }

  std::recursive_mutex m_;
  std::atomic<std::thread::id> owner_{};
  long depth_ = 0;  // changed only by the holder
  void (*let_go_)(void*) = nullptr;
  void* let_go_arg_ = nullptr;
};

}  // namespace velmora::core
