// _coretest.returns: a return consumer's loop driven from a test, over a login flag, a bell and a
// channel of its own, so that a test can drop the login at the moment an item is taken.
#include <nanobind/nanobind.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvane/kernel/channels.h"
#include "korvane/kernel/login_wait.h"
#include "korvane/kernel/return_loop.h"
#include "linkwell/thread_chan.h"
#include "linkwell/work_thread.h"

namespace nb = nanobind;
using namespace nb::literals;

namespace velmora::coretest {

namespace {

namespace kernel = korvane::kernel;

// serve_returns on a worker of its own: each item it handles is written down by its text. The
// session logs in with login(), drops with drop_at_next_take() (the login lost right after the
// loop takes its next item), and ends with end() (no login follows). The stop item ends it.
class ReturnDriver {
 public:
  explicit ReturnDriver(std::shared_ptr<linkwell::ThreadChan> chan) : chan_(std::move(chan)) {
    worker_ = std::make_unique<linkwell::WorkThread>(
        [this] {
          kernel::serve_returns({is_login_, bell_, [this] { return gone_.load(); }, *chan_,
                                 [this](kernel::Item& item) { handled(item); }, {},
                                 [this] { taken(); }});
        },
        linkwell::ReportSink{}, "ReturnDriver");
    worker_->start();
  }
  ~ReturnDriver() {
    if (!worker_->is_alive()) return;
    kernel::put_text(chan_, "exception");
    nb::gil_scoped_release unlocked;
    worker_->join();
  }

  void login() {
    is_login_ = true;
    bell_.ring();
  }
  void end() {
    gone_ = true;
    bell_.ring();
  }
  void drop_at_next_take() {
    std::lock_guard lk(m_);
    drop_armed_ = true;
  }
  // True once the drop armed has come, within timeout seconds.
  bool dropped(double timeout) {
    return wait(timeout, [this] { return dropped_; });
  }
  // The texts handled, once there are n of them or after timeout seconds.
  std::vector<std::string> handled_texts(std::size_t n, double timeout) {
    wait(timeout, [&] { return handled_.size() >= n; });
    std::lock_guard lk(m_);
    return handled_;
  }
  // True once the loop has returned, within timeout seconds.
  bool finished(double timeout) {
    nb::gil_scoped_release unlocked;
    return worker_->join(timeout);
  }

 private:
  template <class Done>
  bool wait(double timeout, Done done) {
    nb::gil_scoped_release unlocked;
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::duration<double>(timeout), done);
  }
  void taken() {
    std::lock_guard lk(m_);
    if (!drop_armed_) return;
    drop_armed_ = false;
    is_login_ = false;
    dropped_ = true;
    cv_.notify_all();
  }
  void handled(kernel::Item& item) {
    std::string text = kernel::item_text(item);
    std::lock_guard lk(m_);
    handled_.push_back(std::move(text));
    cv_.notify_all();
  }

  std::shared_ptr<linkwell::ThreadChan> chan_;
  std::atomic<bool> is_login_{false}, gone_{false};
  kernel::LoginBell bell_;
  std::mutex m_;
  std::condition_variable cv_;
  bool drop_armed_ = false, dropped_ = false;
  std::vector<std::string> handled_;
  std::unique_ptr<linkwell::WorkThread> worker_;  // last: it uses everything above
};

}  // namespace

void bind_return_loop_hooks(nb::module_ m) {
  nb::class_<ReturnDriver>(m, "ReturnDriver")
      .def(nb::init<std::shared_ptr<linkwell::ThreadChan>>(), "chan"_a)
      .def("login", &ReturnDriver::login)
      .def("end", &ReturnDriver::end)
      .def("drop_at_next_take", &ReturnDriver::drop_at_next_take)
      .def("dropped", &ReturnDriver::dropped, "timeout"_a)
      .def("handled", &ReturnDriver::handled_texts, "n"_a, "timeout"_a)
      .def("finished", &ReturnDriver::finished, "timeout"_a);
}

}  // namespace velmora::coretest
