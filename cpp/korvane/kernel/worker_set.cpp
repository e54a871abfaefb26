/*
 * Keeps a session's workers in the order they were registered and starts, stops, awaits and drops
 * them together. Each body is wrapped so that a normal return is counted, and the last one may let
 * the session go. Stopping works by messages: a worker ends when it reads its stop item, so a
 * caller puts the items first and waits afterwards. The entry list itself has no lock; only the
 * return count and the stopping flag are atomic.
 */
#include "korvane/kernel/worker_set.h"

#include <memory>
#include <utility>

#include "core/on_exit.h"
#include "korvane/kernel/after_end.h"

namespace velmora::korvane::kernel {

WorkerStop WorkerStop::own(ChanPtr chan, bool on_failure) {
  WorkerStop s;
  s.own_chan = std::move(chan);
  s.on_failure = on_failure;
  return s;
}

WorkerStop WorkerStop::user(const linkwell::PyRef& chan, bool on_failure,
                            linkwell::ThreadChan* native) {
  WorkerStop s;
  s.user_chan = &chan;
  s.on_failure = on_failure;
  s.native = native;
  return s;
}

void WorkerSet::add(WorkerPtr& slot, WorkerSpec spec) {
  // A user's channel the worker reads is this session's from now on: no ended session answers
  // it meanwhile (after_end.h).
  std::shared_ptr<ChannelReading> reading;
  const linkwell::PyRef* chan = spec.stop.user_chan;
  if (chan && chan->ptr() && chan->ptr() != Py_None)
    reading = std::make_shared<ChannelReading>(chan->ptr());
  // The inner scope ends the channel reading even when the body throws, and before the return is
  // counted, so the let-go callback finds the channel already given back.
  std::function<void()> body = [this, b = std::move(spec.body), reading] {
    {
      core::OnExit ended{[&reading] {
        if (reading) reading->end();
      }};
      b();
    }
    returned();
  };
  slot = std::make_shared<linkwell::WorkThread>(std::move(body), spec.report.value_or(report_),
                                                spec.name);
  // The address of slot is kept for drop_workers(), so the session's member must stay in place
  // until then.
  entries_.push_back({&slot, slot, spec.stop, spec.listed});
}

void WorkerSet::add_stop(ChanPtr own) {
  entries_.push_back({nullptr, nullptr, WorkerStop::own(std::move(own))});
}

void WorkerSet::start_all() {
  // All are counted before any starts. Were the first of three started at a count of 1 and to
  // return at once, its return would match that count and let the session go too early.
  for (const Entry& e : entries_)
    if (e.worker) ++started_;
  for (const Entry& e : entries_)
    if (e.worker) e.worker->start();
}

// The atomic increment gives each return its own number, so only one worker can match the count
// and make the call.
void WorkerSet::returned() {
  // A failing body never gets here: its worker ended on no stop item.
  if (++returned_ != started_ || stopping_ || !let_go_) return;
  let_go_();
}

bool WorkerSet::stop_all(const std::function<void()>& first) {
  // The exchange lets one caller through when several threads stop the session at once; the others
  // get false without waiting for the items to be put.
  if (stopping_.exchange(true)) return false;
  if (first) first();
  put_stops(false);
  return true;
}

void WorkerSet::stop_on_failure() { put_stops(true); }

void WorkerSet::put_stops(bool failure_only) {
  auto running = [](const Entry& e) { return e.worker && e.worker->is_alive(); };
  for (const Entry& e : entries_) {
    // On a full stop the item goes even to an ended worker's channel, which also serves entries
    // that have no worker. On a failure the entry must be marked for it and still be running.
    if (!e.stop.own_chan || (failure_only && !(e.stop.on_failure && running(e)))) continue;
    put_text(e.stop.own_chan, "exception");
  }
  for (const Entry& e : entries_) {
    if (!e.stop.user_chan || !running(e) || (failure_only && !e.stop.on_failure)) continue;
    if (e.stop.native) {
      e.stop.native->put_native(text_message("exception"));
    } else {
      put_user_stop(*e.stop.user_chan);
    }
  }
}

bool WorkerSet::on_a_worker() const {
  for (const Entry& e : entries_)
    if (e.worker && e.worker->on_this_thread()) return true;
  return false;
}

bool WorkerSet::wait(double timeout) const {
  bool ended = true;
  // A worker cannot join itself, so the calling one is skipped. The timeout applies to each join
  // in turn: three stuck workers at 2 seconds can take 6.
  for (const Entry& e : entries_)
    if (e.worker && !e.worker->on_this_thread() && !e.worker->join(timeout)) ended = false;
  return ended;
}

bool WorkerSet::any_alive() const {
  for (const Entry& e : entries_)
    if (e.worker && e.worker->is_alive()) return true;
  return false;
}

std::optional<std::string> WorkerSet::still_running() const {
  std::vector<WorkerPtr> all;
  for (const Entry& e : entries_) all.push_back(e.worker);
  return kernel::still_running(all);
}

std::vector<WorkerPtr> WorkerSet::listed() const {
  std::vector<WorkerPtr> out;
  for (const Entry& e : entries_)
    if (e.listed) out.push_back(e.worker);
  return out;
}

void WorkerSet::drop_workers() {
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
    // The slot goes first, so that the entry's own reference is the last one held here and the
    // thread object goes at the next line.
    if (e->slot) e->slot->reset();
    e->worker.reset();
  }
}

}  // namespace velmora::korvane::kernel
