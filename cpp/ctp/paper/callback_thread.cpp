#include "ctp/paper/callback_thread.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/gil.h"
#include "core/python_error.h"
#include "core/span.h"

namespace velmora::ctp::paper {

namespace {

// A failed callback is told on the console; when the console itself fails
// (sys.stdout closed or gone), on stderr: the thread goes on either way.
void report(const std::string& text) noexcept {
  try {
    core::py_print(text);
    return;
  } catch (...) {
  }
  std::fputs((text + "\n").c_str(), stderr);
}

}  // namespace

void CallbackThread::start() {
  std::lock_guard lock(mu_);
  if (started_ || stopping_) return;
  started_ = true;
  thread_ = std::thread([self = shared_from_this()] { self->run(); });
  id_ = thread_.get_id();
  pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

void CallbackThread::post(std::function<void()> fn, double delay) {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  // An endless delay (an infinite one included) stays within the clock's range.
  const Clock::time_point now = Clock::now();
  if (delay == 0.0)
    now_.emplace_back(Key{now, seq_++}, std::move(fn));
  else
    queue_.emplace(Key{now + core::span_of(delay), seq_++}, std::move(fn));
  cv_.notify_all();
}

void CallbackThread::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    now_.clear();
    queue_.clear();
    cv_.notify_all();
  }
  if (on_thread()) {
    // Released from inside a callback: the thread ends after it returns.
    if (thread_.joinable()) thread_.detach();
    return;
  }
  if (thread_.joinable()) {
    core::GilUnlocked unlocked;
    thread_.join();
  }
}

void CallbackThread::join() {
  // The GIL goes before the lock and comes back after it: a Python thread that
  // posts a callback holds the GIL while it waits for mu_.
  core::GilUnlocked unlocked;
  std::unique_lock lock(mu_);
  if (!started_ || on_thread()) return;
  cv_.wait(lock, [this] { return ended_; });
}

void CallbackThread::run() {
  std::unique_lock lock(mu_);
  std::vector<std::function<void()>> due_now;
  while (!stopping_) {
    if (now_.empty() && queue_.empty()) {
      cv_.wait(lock);
      continue;
    }
    const Clock::time_point now = Clock::now();
    // Every callback due by now, in order, taken in one go: callbacks posted while the thread
    // was busy run without a wake-up each.
    for (;;) {
      const bool delayed_due = !queue_.empty() && queue_.begin()->first.first <= now;
      if (!now_.empty() && (!delayed_due || now_.front().first < queue_.begin()->first)) {
        due_now.push_back(std::move(now_.front().second));
        now_.pop_front();
      } else if (delayed_due) {
        due_now.push_back(std::move(queue_.begin()->second));
        queue_.erase(queue_.begin());
      } else {
        break;
      }
    }
    if (due_now.empty()) {
      // The wait keeps its own copy of the due time: stop() may clear the queue, and so free
      // the item, while the thread sleeps on it.
      const Clock::time_point first = queue_.begin()->first.first;
      cv_.wait_until(lock, first);
      continue;
    }
    lock.unlock();
    for (std::function<void()>& fn : due_now) {
      // A callback that released the API stops the ones behind it.
      if (stopping_) break;
      try {
        fn();
      } catch (nanobind::python_error& e) {
        // Its own what() fails on a message Python cannot encode.
        report(name_ + ": callback failed: " + core::python_error_text_taking_gil(e));
      } catch (const std::exception& e) {
        report(name_ + ": callback failed: " + e.what());
      } catch (...) {
        report(name_ + ": callback failed");
      }
    }
    due_now.clear();
    lock.lock();
  }
  ended_ = true;
  cv_.notify_all();
}

}  // namespace velmora::ctp::paper
