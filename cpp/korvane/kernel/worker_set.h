// The workers of a session, each registered once, in start order: its body, its thread's name,
// how it is stopped and whether it shows in the session's `threads`. One call puts every stop
// item, once; one waits for each worker but the calling one; and, where the session asks for it,
// the last worker to return on its stop item lets the session go.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/kernel/channels.h"
#include "linkwell/py_ref.h"
#include "linkwell/work_thread.h"

namespace velmora::korvane::kernel {

// How a worker is stopped: the stop item "exception" on the channel it reads.
struct WorkerStop {
  // None: the worker ends otherwise (a watchdog, the replay).
  WorkerStop() {}
  // One of the session's own channels: the item goes whether the worker still runs or not.
  static WorkerStop own(ChanPtr chan, bool on_failure = false);
  // A user's channel: the item goes only while the worker still reads it, as the channel may
  // serve another session afterwards; natively when the channel is one of ours (native).
  static WorkerStop user(const linkwell::PyRef& chan, bool on_failure = false,
                         linkwell::ThreadChan* native = nullptr);

  ChanPtr own_chan;
  const linkwell::PyRef* user_chan = nullptr;
  linkwell::ThreadChan* native = nullptr;
  // Stopped as well, while it runs, when a worker has failed (the supervisor's stop).
  bool on_failure = false;
};

struct WorkerSpec {
  std::function<void()> body = {};
  // The prefix of its thread's name.
  std::string_view name = "WorkThread";
  WorkerStop stop = WorkerStop();
  // Where its failure goes: the set's sink unless given (an empty sink: the thread's own).
  std::optional<linkwell::ReportSink> report = std::nullopt;
  // Listed in the session's `threads`.
  bool listed = false;
};

class WorkerSet {
 public:
  // The sink of the workers' failure reports, unless a worker names its own.
  void report_to(linkwell::ReportSink sink) { report_ = std::move(sink); }
  // Called, once, when the last of the workers returns from its body, unless stop_all() came
  // first (a worker that failed never returns).
  void let_go_when_all_returned(std::function<void()> f) { let_go_ = std::move(f); }

  // Makes the worker and keeps it in slot (the session's member of its name); started by
  // start_all(), in the order of registration. The user's channel it stops on counts as read by
  // this session from now until the worker returns (after_end.h).
  void add(WorkerPtr& slot, WorkerSpec spec);
  // A stop item without a worker of the session: a reader the user may start on its own.
  void add_stop(ChanPtr own);
  void start_all();

  // Runs first, then puts every stop item: those on the session's own channels in the order of
  // registration, then those on the user's channels; once. False when already done.
  bool stop_all(const std::function<void()>& first = {});
  // The stop items of the workers that end on a worker's failure, for those still running.
  void stop_on_failure();
  // True from stop_all() on.
  bool stopping() const { return stopping_; }
  const std::atomic<bool>& stopping_flag() const { return stopping_; }

  // True when called from one of the workers.
  bool on_a_worker() const;
  // Waits up to timeout seconds for each worker but the calling one; true when they all ended.
  bool wait(double timeout) const;
  bool any_alive() const;
  // The names of the workers still running; none when called from one of them.
  std::optional<std::string> still_running() const;
  std::vector<WorkerPtr> listed() const;

  // Lets go of the workers, the last registered first, the session's slots included: a worker no
  // one else holds is waited for as its thread object goes. By the session's destructor, after
  // its close, so that no worker outlives the books it reads.
  void drop_workers();

 private:
  struct Entry {
    WorkerPtr* slot = nullptr;  // the session's member; none for a stop item alone
    WorkerPtr worker;           // none for a stop item alone
    WorkerStop stop;
    bool listed = false;
  };
  void returned();
  void put_stops(bool failure_only);

  std::vector<Entry> entries_;
  linkwell::ReportSink report_;
  std::function<void()> let_go_;
  int started_ = 0;
  std::atomic<int> returned_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace velmora::korvane::kernel
