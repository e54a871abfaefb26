// The thread on which a CTP API object calls its Spi: one callback at a time,
// in the order they were posted (a delayed callback waits for its time).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace velmora::ctp::paper {

// Always held by std::shared_ptr: a running thread keeps its object alive, so
// releasing an API from inside one of its own callbacks is safe.
class CallbackThread : public std::enable_shared_from_this<CallbackThread> {
 public:
  explicit CallbackThread(std::string name) : name_(std::move(name)) {}
  ~CallbackThread() { stop(); }
  CallbackThread(const CallbackThread&) = delete;
  CallbackThread& operator=(const CallbackThread&) = delete;

  void start();
  // Runs fn on the thread after `delay` seconds (0: as soon as the ones
  // before it have run). Ignored once stopped.
  void post(std::function<void()> fn, double delay = 0.0);
  // Drops what is still queued, lets the running callback finish and waits
  // for the thread (not when called from the thread itself).
  void stop();
  // Waits until the thread has ended (at once if it never started).
  void join();
  bool on_thread() const { return std::this_thread::get_id() == id_; }

 private:
  void run();

  using Clock = std::chrono::steady_clock;
  std::string name_;
  std::mutex mu_;
  std::condition_variable cv_;
  // The callbacks posted to run as soon as they can, in post order, and those posted with a
  // delay, by due time; both keyed by (due time, post number), the order they run in.
  using Key = std::pair<Clock::time_point, std::uint64_t>;
  std::deque<std::pair<Key, std::function<void()>>> now_;
  std::multimap<Key, std::function<void()>> queue_;
  std::uint64_t seq_ = 0;
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  bool ended_ = false;
  std::thread thread_;
  std::thread::id id_;
};

}  // namespace velmora::ctp::paper
