// A named worker thread of the core: runs its target once. An exception escaping the target ends
// the thread and becomes a failure report (the thread's name and the error's message) handed to
// the report sink, so that the supervisor learns why the worker stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "linkwell/thread_chan.h"

namespace velmora::linkwell {

// Receives a failure report; called on the failing thread, without the GIL.
using ReportSink = std::function<void(std::string report)>;

// A sink that puts each report, as a str for a Python reader, on chan (the session's failure
// channel).
ReportSink report_to(std::shared_ptr<ThreadChan> chan);

// The report text: "Exception in thread <name>:" and the error's message on the next line.
std::string failure_report(const std::string& thread_name, const std::string& message);

class WorkThread {
 public:
  // Without a sink a failure is written to stderr, never lost.
  explicit WorkThread(std::function<void()> target, ReportSink report = {},
                      std::string_view name_prefix = "WorkThread");
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;
  // Waits for the target: its owner stops the loop first.
  ~WorkThread();

  // Returns once the worker runs, with its kernel id and name set, as Python's threads do.
  void start();
  // True from start() until the target has returned.
  bool is_alive() const;
  void join();
  // Waits at most timeout seconds; true when the target has returned.
  bool join(double timeout);
  const std::string& name() const { return name_; }
  // The kernel's id of the worker (0 before start): names repeat in the kernel's 15 characters,
  // this does not.
  long native_id() const { return native_id_; }
  // True when called from the worker itself: it can wait for every thread but its own.
  bool on_this_thread() const { return id_ == std::this_thread::get_id(); }

 private:
  void run();

  std::function<void()> target_;
  ReportSink report_;
  const std::string name_;
  std::mutex join_m_;  // guards thread_: joined by one waiter at a time
  std::thread thread_;
  std::atomic<std::thread::id> id_{};  // the worker's id, once started
  std::atomic<long> native_id_{0};
  mutable std::mutex m_;
  std::condition_variable done_cv_;
  std::condition_variable started_cv_;
  bool started_ = false;  // the worker has its id and name
  bool alive_ = false;
};

}  // namespace velmora::linkwell
