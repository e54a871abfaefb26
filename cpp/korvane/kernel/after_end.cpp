#include "korvane/kernel/after_end.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/gil.h"
#include "core/settings.h"
#include "korvane/kernel/user_channel.h"
#include "linkwell/chan.h"
#include "linkwell/thread_chan.h"
#include "linkwell/work_thread.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {

// One channel answered after its session's end.
struct Answering {
  linkwell::PyRef session;  // declared first, so let go of last: host serves it
  std::shared_ptr<ChannelHost> host;
  linkwell::PyRef chan;
  // chan when it is one of ours whose get is ours: an empty one is passed over without the GIL.
  linkwell::ThreadChan* native = nullptr;
  linkwell::TimePoint until;
  bool over = false;  // under AfterEnd's lock
};

using AnsweringPtr = std::shared_ptr<Answering>;

// True when the get() found the channel empty (queue.Empty, which our channels raise too). GIL
// held.
bool found_empty(nb::python_error& e) {
  try {
    return e.matches(nb::module_::import_("queue").attr("Empty"));
  } catch (...) {
    return false;
  }
}

// The lock is always taken before the GIL: a take holds it while the channel's get() may let go of
// the GIL and take it back. Whoever takes it with the GIL held lets go of the GIL first. The
// readers are counted under a lock of their own, taken after it and never held while waiting for
// anything: a worker that returns (the quote thread, whose return the replay watches) is never
// held up by a take.
class AfterEnd {
 public:
  // Never destroyed: the exit hook lets go of its thread and of what it keeps while the
  // interpreter can still take them.
  static AfterEnd& one() {
    static AfterEnd* a = new AfterEnd;
    return *a;
  }

  void start_reading(PyObject* chan) {
    core::GilUnlocked unlocked;
    std::lock_guard lk(m_);
    {
      std::lock_guard counted(readers_m_);
      ++readers_[chan];
    }
    for (const AnsweringPtr& a : answering_)
      if (a->chan.ptr() == chan) a->over = true;
  }

  void end_reading(PyObject* chan) {
    std::lock_guard counted(readers_m_);
    auto it = readers_.find(chan);
    if (it != readers_.end() && --it->second <= 0) readers_.erase(it);
  }

  // More readers of chan than the caller. m_ held.
  bool read_by_another(PyObject* chan) {
    std::lock_guard counted(readers_m_);
    auto it = readers_.find(chan);
    return it != readers_.end() && it->second > 1;
  }

  // GIL held.
  void answer(AnsweringPtr a) {
    std::unique_ptr<linkwell::WorkThread> finished;
    {
      core::GilUnlocked unlocked;
      std::lock_guard lk(m_);
      // The caller's own reading is still counted: any other is a session reading it by now.
      if (shut_ || read_by_another(a->chan.ptr())) return;
      answering_.push_back(std::move(a));
      if (!running_) {
        // The last thread has found nothing left and is returning, or none ran yet.
        finished = std::move(thread_);
        thread_ = std::make_unique<linkwell::WorkThread>([this] { run(); }, linkwell::ReportSink{},
                                                         "ReqAfterEnd");
        thread_->start();
        running_ = true;
      }
    }
    finished.reset();  // waited for without the lock
  }

  // GIL held.
  void end_all() {
    std::vector<AnsweringPtr> left;
    {
      core::GilUnlocked unlocked;
      std::unique_ptr<linkwell::WorkThread> thread;
      {
        std::lock_guard lk(m_);
        shut_ = true;
        thread = std::move(thread_);
      }
      cv_.notify_all();
      thread.reset();
      std::lock_guard lk(m_);
      left.swap(answering_);
    }
    left.clear();  // may destroy the sessions
  }

 private:
  void run() {
    try {
      rounds();
    } catch (...) {
      // Reported by the thread; the next channel handed over starts a new one.
      std::lock_guard lk(m_);
      running_ = false;
      throw;
    }
  }

  void rounds() {
    for (;;) {
      std::vector<AnsweringPtr> round;
      {
        std::lock_guard lk(m_);
        round = answering_;
      }
      for (const AnsweringPtr& a : round) serve(*a);
      round.clear();
      // Let go of without the lock: a session may go with it, and its workers' readings end.
      std::vector<AnsweringPtr> over;
      std::unique_lock lk(m_);
      for (AnsweringPtr& a : answering_)
        if (a->over) over.push_back(std::move(a));
      std::erase(answering_, nullptr);
      if (shut_ || answering_.empty()) {
        running_ = false;
        lk.unlock();
        return;
      }
      lk.unlock();
      over.clear();
      lk.lock();
      cv_.wait_for(lk, std::chrono::duration<double>(core::settings().requests_after_end_poll),
                   [this] { return shut_; });
    }
  }

  // Serves what a's channel holds; ends its answering on the stop item.
  void serve(Answering& a) {
    while (std::optional<linkwell::PyRef> item = take(a)) {
      bool more = false;
      try {
        more = serve_taken(*a.host, std::move(*item));
      } catch (...) {
        // What escapes serving an item ends the answering of its channel, not the thread.
      }
      if (!more) {
        std::lock_guard lk(m_);
        a.over = true;
        return;
      }
    }
  }

  // The next item of a's channel, without waiting; none when it holds none or a's time is over.
  std::optional<linkwell::PyRef> take(Answering& a) {
    std::lock_guard lk(m_);
    if (a.over || shut_) return std::nullopt;
    if (linkwell::Clock::now() >= a.until) {
      a.over = true;
      return std::nullopt;
    }
    if (a.native && a.native->chan().empty()) return std::nullopt;
    nb::gil_scoped_acquire gil;
    try {
      return linkwell::PyRef(a.chan.get().attr("get")(false));
    } catch (nb::python_error& e) {
      // A get() that raises ends the answering, as it ends an ended session's dispatcher.
      if (!found_empty(e)) a.over = true;
    } catch (...) {
      a.over = true;
    }
    return std::nullopt;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::mutex readers_m_;
  // How many workers read each channel now, by the channel object.
  std::unordered_map<PyObject*, int> readers_;
  std::vector<AnsweringPtr> answering_;
  std::unique_ptr<linkwell::WorkThread> thread_;
  bool running_ = false;
  bool shut_ = false;
};

}  // namespace

ChannelReading::ChannelReading(PyObject* chan) : chan_(chan) { AfterEnd::one().start_reading(chan); }

void ChannelReading::end() {
  if (!ended_.exchange(true)) AfterEnd::one().end_reading(chan_);
}

void answer_after_end(std::shared_ptr<ChannelHost> host, const linkwell::PyRef& chan,
                      nb::object session) {
  auto a = std::make_shared<Answering>();
  a->session = linkwell::PyRef(std::move(session));
  a->host = std::move(host);
  a->chan = linkwell::PyRef(chan.get());
  a->native = native_channel(chan.get(), "get");
  a->until = linkwell::deadline_after(core::settings().requests_after_end);
  AfterEnd::one().answer(std::move(a));
}

void end_answering_after_end() { AfterEnd::one().end_all(); }

}  // namespace velmora::korvane::kernel
