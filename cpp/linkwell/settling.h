// What a channel knows about its reader having come back, and how a waiter learns of it.
//
// A channel is settled when it holds no item and its reader has looked at it again since it last
// took one. A thread that asks to take (a get, waiting or not, with a time limit or without) is a
// consumer: its finding the channel empty counts from whatever thread it comes, as it would take
// the next item itself; so a strategy may take the first quote on one thread and hand the channel
// to a worker that polls it. The reader is the thread that last took from the channel (before
// anyone took, any thread): its empty() or qsize() that found nothing counts too. Anyone else's
// look does not: a monitor that only asks whether the quote channel is empty does not release the
// next quote while the strategy still decides. A channel whose reader thread has ended is settled
// whatever it holds: nobody will come back to it. A channel nobody ever took from is settled
// while empty. So a strategy that has taken a quote and is still thinking leaves its quote
// channel unsettled, although the channel is empty, until it comes back for the next one.
//
// Each channel keeps this under the mutex it already takes for every put and get: one flag, the
// last reader, and the list of waiters to wake, which is empty unless someone waits (settle.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "linkwell/reader_thread.h"

namespace velmora::linkwell {

// The wake-up of one waiter: raised by every channel it watches when that channel settles.
class SettleSignal {
 public:
  std::uint64_t epoch() const {
    std::lock_guard lk(m_);
    return epoch_;
  }
  void raise() {
    {
      std::lock_guard lk(m_);
      ++epoch_;
    }
    cv_.notify_all();
  }
  // Waits until raised after `seen` was read: true then; false at deadline or on stop.
  bool wait_past(std::uint64_t seen, std::optional<std::chrono::steady_clock::time_point> deadline,
                 std::stop_token stop) {
    std::unique_lock lk(m_);
    auto raised = [&] { return epoch_ != seen; };
    if (!deadline) return cv_.wait(lk, stop, raised);
    return cv_.wait_until(lk, stop, *deadline, raised);
  }

 private:
  mutable std::mutex m_;
  std::condition_variable_any cv_;  // the kind that also wakes on a stop request
  std::uint64_t epoch_ = 0;
};

// A channel as the settle wait sees it; Chan locks its own mutex in each call.
class Settleable {
 public:
  virtual bool settled() = 0;
  // While watched, the channel raises signal each time it settles.
  virtual void watch(SettleSignal& signal) = 0;
  virtual void unwatch(SettleSignal& signal) = 0;

 protected:
  ~Settleable() = default;
};

// How a look at an empty channel counts: only from the reader (empty(), qsize()), or from any
// thread (a get: that thread takes the next item itself).
enum class Look { reader, any };

// The channel's record of its reader, kept under the channel's mutex.
class ReaderMark {
 public:
  bool back() const { return back_; }
  // The last reader's thread has ended: nobody comes back.
  bool gone() const { return reader_ && reader_->ended(); }
  void taken() {
    back_ = false;
    const std::shared_ptr<ReaderThread>& me = this_reader();
    if (reader_ != me) reader_ = me;
  }
  // A thread found the channel empty.
  void looked_empty(Look look) {
    if (back_) return;
    if (look == Look::reader && reader_ && reader_ != this_reader()) return;
    back_ = true;
    wake();
  }
  // Items were dropped without being taken (clear): settled now if the reader was back.
  void emptied() {
    if (back_) wake();
  }
  void watch(SettleSignal& s) { watchers_.push_back(&s); }
  void unwatch(SettleSignal& s) { std::erase(watchers_, &s); }

 private:
  void wake() {
    for (SettleSignal* s : watchers_) s->raise();
  }

  bool back_ = true;  // nothing taken yet counts as back
  std::shared_ptr<ReaderThread> reader_;  // the thread that last took; none before the first take
  std::vector<SettleSignal*> watchers_;
};

}  // namespace velmora::linkwell
