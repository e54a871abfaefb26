// A re-entrant mutex that knows whether the calling thread holds it, however that thread took it:
// a scope, an explicit hold, a condition wait taking it back. A call that would wait for something
// only another thread's hold of the lock brings can then answer at once instead of waiting on
// itself.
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
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    m_.unlock();
  }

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
};

}  // namespace velmora::core
