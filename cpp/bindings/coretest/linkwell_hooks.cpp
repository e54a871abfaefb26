// _coretest.linkwell: C++ producers, readers and workers that run without the GIL, for the
// channel and worker tests.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "linkwell/native_message.h"
#include "linkwell/settle.h"
#include "linkwell/thread_chan.h"
#include "linkwell/work_thread.h"

namespace nb = nanobind;
using namespace nb::literals;

namespace velmora::coretest {

using namespace velmora::linkwell;

namespace {

// Runs body on a C++ thread and waits for it with the GIL released.
template <class Body>
void on_cpp_thread(Body&& body) {
  nb::gil_scoped_release unlocked;
  std::thread t(std::forward<Body>(body));
  t.join();
}

// A C++ thread in wait_settled over some channels, as the replay waits: without the GIL, ended
// by its time-out, by stop(), or, at the latest, when the object goes.
class SettleWaiter {
 public:
  SettleWaiter(std::vector<std::shared_ptr<ThreadChan>> chans, std::optional<double> timeout)
      : chans_(std::move(chans)) {
    for (auto& c : chans_) settling_.push_back(&c->chan());
    std::optional<TimePoint> deadline;
    if (timeout) deadline = deadline_after(*timeout);
    thread_ = std::jthread([this, deadline](std::stop_token stop) {
      const bool settled = wait_settled(settling_, deadline, stop);
      std::lock_guard lk(m_);
      result_ = settled;
      done_cv_.notify_all();
    });
  }
  // The waiting thread never takes the GIL, so it is joined with the GIL held.
  ~SettleWaiter() {
    thread_.request_stop();
    thread_.join();
  }

  void stop() { thread_.request_stop(); }
  // What wait_settled returned, or None while it still waits after timeout seconds.
  std::optional<bool> result(double timeout) {
    nb::gil_scoped_release unlocked;
    std::unique_lock lk(m_);
    done_cv_.wait_for(lk, std::chrono::duration<double>(timeout), [&] { return result_.has_value(); });
    return result_;
  }

 private:
  std::vector<std::shared_ptr<ThreadChan>> chans_;
  std::vector<Settleable*> settling_;
  std::mutex m_;
  std::condition_variable done_cv_;
  std::optional<bool> result_;
  std::jthread thread_;  // last: it uses everything above
};

}  // namespace

void bind_linkwell_hooks(nb::module_ m) {
  nb::class_<SettleWaiter>(m, "SettleWaiter")
      .def(nb::init<std::vector<std::shared_ptr<ThreadChan>>, std::optional<double>>(), "chans"_a,
           "timeout"_a.none() = nb::none())
      .def("stop", &SettleWaiter::stop)
      .def("result", &SettleWaiter::result, "timeout"_a);

  m.def(
      "put_native_texts",
      [](std::shared_ptr<ThreadChan> chan, std::vector<std::string> texts) {
        on_cpp_thread([&] {
          for (auto& text : texts) chan->put_native(std::make_shared<TextMessage>(text));
        });
      },
      "chan"_a, "texts"_a);

  // A C++ reader takes n items and drops them there, without the GIL. Returns how many were
  // native messages.
  m.def(
      "drain_from_cpp",
      [](std::shared_ptr<ThreadChan> chan, int n) {
        int native = 0;
        on_cpp_thread([&] {
          for (int i = 0; i < n; ++i) native += chan->chan().get().is_native() ? 1 : 0;
        });
        return native;
      },
      "chan"_a, "n"_a);

  // n admissions of class reqfunc by a C++ sender, each asked for until granted, then recorded.
  m.def(
      "admit_from_cpp",
      [](std::shared_ptr<ThreadChan> chan, std::string reqfunc, int n) {
        on_cpp_thread([&] {
          for (int i = 0; i < n; ++i) {
            while (!chan->flow().enable_reqtime(reqfunc)) {
            }
            chan->flow().add_reqtime(reqfunc);
          }
        });
      },
      "chan"_a, "reqfunc"_a, "n"_a);

  // A C++ worker whose target throws message; its report goes to chan. Returns the thread name.
  m.def(
      "fail_cpp_work_thread",
      [](std::shared_ptr<ThreadChan> chan, std::string name_prefix, std::string message) {
        WorkThread worker([message] { throw std::runtime_error(message); }, report_to(chan),
                          name_prefix);
        {
          nb::gil_scoped_release unlocked;
          worker.start();
          worker.join();
        }
        return worker.name();
      },
      "chan"_a, "name_prefix"_a, "message"_a);

  // n C++ workers, each looked at the moment its start() returns: its kernel id and the kernel's
  // name of that thread, beside the worker's own name. The workers wait until all were looked at.
  m.def(
      "cpp_workers_at_start",
      [](int n) {
        std::vector<std::tuple<long, std::string, std::string>> seen;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::vector<std::unique_ptr<WorkThread>> workers;
        nb::gil_scoped_release unlocked;
        for (int i = 0; i < n; ++i) {
          workers.push_back(std::make_unique<WorkThread>(
              [&] {
                std::unique_lock<std::mutex> lk(m);
                cv.wait(lk, [&] { return done; });
              },
              ReportSink{}, "StartSeen"));
          workers.back()->start();
          long id = workers.back()->native_id();
          std::string comm;
          std::ifstream f("/proc/self/task/" + std::to_string(id) + "/comm");
          std::getline(f, comm);
          seen.emplace_back(id, comm, workers.back()->name());
        }
        {
          std::lock_guard<std::mutex> lk(m);
          done = true;
        }
        cv.notify_all();
        for (auto& w : workers) w->join();
        return seen;
      },
      "n"_a);

  // A C++ worker that calls fn (taking the GIL), joined by a caller that holds the GIL, or, with
  // join false, only dropped: either way the wait must let go of the GIL.
  m.def(
      "cpp_worker_calling",
      [](nb::object fn, bool join) {
        WorkThread worker(
            [fn] {
              nb::gil_scoped_acquire gil;
              fn();
            },
            {}, "WorkThread");
        worker.start();
        if (join) worker.join();
      },
      "fn"_a, "join"_a);
}

}  // namespace velmora::coretest
