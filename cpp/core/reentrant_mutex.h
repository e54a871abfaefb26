// A re-entrant mutex that knows whether the calling thread holds it, however that thread took it:
// a scope, an explicit hold, a condition wait taking it back. A call that would wait for something
// only another thread's hold of the lock brings can then answer at once instead of waiting on
// itself. It can also run a hook as a thread lets go of its last hold, for what other threads
// left to be done under the mutex when they found it taken.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace velmora::core {

class ReentrantMutex {
 public:
  using native_handle_type = std::recursive_mutex::native_handle_type;

  void lock() {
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
