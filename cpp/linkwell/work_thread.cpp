#include "linkwell/work_thread.h"

#include <nanobind/nanobind.h>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/gil.h"
#include "core/python_error.h"
#include "linkwell/native_message.h"
#include "linkwell/thread_name.h"

namespace velmora::linkwell {

ReportSink report_to(std::shared_ptr<ThreadChan> chan) {
  return [chan = std::move(chan)](std::string report) {
    chan->put_native(std::make_shared<TextMessage>(std::move(report)));
  };
}

std::string failure_report(const std::string& thread_name, const std::string& message) {
  return "Exception in thread " + thread_name + ":\n" + message;
}

WorkThread::WorkThread(std::function<void()> target, ReportSink report,
                       std::string_view name_prefix)
    : target_(std::move(target)),
      report_(std::move(report)),
      name_(next_thread_name(name_prefix)) {}

WorkThread::~WorkThread() {
  // The GIL goes first (the worker may be waiting for it) and comes back last.
  core::GilUnlocked unlocked;
  std::lock_guard<std::mutex> j(join_m_);
  if (!thread_.joinable()) return;
  // A worker that drops its own handle (its owner went with it) cannot wait for itself.
  if (id_ == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void WorkThread::start() {
  std::lock_guard<std::mutex> j(join_m_);
  std::unique_lock<std::mutex> lk(m_);
  if (thread_.joinable() || alive_) throw std::runtime_error("threads can only be started once");
  alive_ = true;
  thread_ = std::thread([this] { run(); });
  id_ = thread_.get_id();
  // A caller may read the kernel's id or name as soon as start returns. The worker does nothing
  // before it signals that needs the GIL or a lock its starter may hold, so the wait is short.
  started_cv_.wait(lk, [this] { return started_; });
}

void WorkThread::run() {
  id_ = std::this_thread::get_id();  // before the target can ask for it
  native_id_ = static_cast<long>(::gettid());
  name_this_thread(name_);
  {
    std::lock_guard<std::mutex> lk(m_);
    started_ = true;
  }
  started_cv_.notify_all();
  std::string message;
  bool failed = true;
  try {
    target_();
    failed = false;
  } catch (nanobind::python_error& e) {
    // The error's own what() fails on a message Python cannot encode.
    message = core::python_error_text_taking_gil(e);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown error";
  }
  if (failed) {
    std::string report = failure_report(name_, message);
    try {
      if (!report_) throw std::runtime_error("no failure channel");
      report_(report);
    } catch (...) {
      std::fputs((report + "\n").c_str(), stderr);
    }
  }
  std::lock_guard<std::mutex> lk(m_);
  alive_ = false;
  done_cv_.notify_all();
}

bool WorkThread::is_alive() const {
  std::lock_guard<std::mutex> lk(m_);
  return alive_;
}

void WorkThread::join() {
  // The session's shut-down and a user may wait for one worker together: one of them joins the
  // thread, the other waits for that join to end.
  if (id_ == std::this_thread::get_id()) return;
  core::GilUnlocked unlocked;  // the worker may be waiting for it
  std::lock_guard<std::mutex> j(join_m_);
  if (thread_.joinable()) thread_.join();
}

bool WorkThread::join(double timeout) {
  core::GilUnlocked unlocked;  // the worker may be waiting for it
  {
    std::unique_lock<std::mutex> lk(m_);
    if (!done_cv_.wait_until(lk, deadline_after(timeout), [this] { return !alive_; })) return false;
  }
  join();
  return true;
}

}  // namespace velmora::linkwell
