#include "linkwell/reader_thread.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "linkwell/settling.h"

namespace velmora::linkwell {

namespace {

struct Waits {
  std::mutex m;
  std::vector<SettleSignal*> signals;
};

// Never destroyed: a thread may end after the process's statics are gone.
Waits& waits() {
  static Waits* w = new Waits;
  return *w;
}

// Ends the thread's mark when the thread ends.
struct Holder {
  std::shared_ptr<ReaderThread> mark = std::make_shared<ReaderThread>();
  ~Holder() { mark->end(); }
};

}  // namespace

void ReaderThread::end() {
  ended_.store(true, std::memory_order_release);
  Waits& w = waits();
  std::lock_guard lk(w.m);
  for (SettleSignal* s : w.signals) s->raise();
}

const std::shared_ptr<ReaderThread>& this_reader() {
  thread_local Holder holder;
  return holder.mark;
}

void wake_on_thread_end(SettleSignal& signal) {
  Waits& w = waits();
  std::lock_guard lk(w.m);
  w.signals.push_back(&signal);
}

void stop_waking_on_thread_end(SettleSignal& signal) {
  Waits& w = waits();
  std::lock_guard lk(w.m);
  std::erase(w.signals, &signal);
}

}  // namespace velmora::linkwell
