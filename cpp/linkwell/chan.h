// The one channel type of the system: a first-in, first-out hand-over between threads.
//
// Unbounded, or bounded by `maxsize` (a put then waits for room). Waiting uses condition
// variables, never a busy loop. An item put ahead goes before every item put the plain way and
// behind the items put ahead before it: a lane for what must not wait behind the queue. Every
// operation can take a gate (gate.h) so that a caller holding the GIL releases it only when it
// really has to wait.
//
// The channel also tells whether its reader has come back since it last took an item
// (settling.h): a replay that hands quotes over one at a time waits for that before the next.
//
// It counts the items put and taken, so that a reader can tell whether an item was put before
// something else happened: on a channel nobody puts ahead on, the n-th item taken is the n-th
// put.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/span.h"
#include "linkwell/gate.h"
#include "linkwell/settling.h"

namespace velmora::linkwell {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// A timed or non-waiting put found the channel full.
class Full : public std::runtime_error {
 public:
  Full() : std::runtime_error("channel full") {}
};

// A timed or non-waiting get found the channel empty.
class Empty : public std::runtime_error {
 public:
  Empty() : std::runtime_error("channel empty") {}
};

// The moment `seconds` from now; a negative span counts as zero, an endless one as decades.
inline TimePoint deadline_after(double seconds) { return Clock::now() + core::span_of(seconds); }

template <class T>
class Chan final : public Settleable {
 public:
  // maxsize 0: unbounded, every put is taken at once.
  explicit Chan(std::size_t maxsize = 0) : maxsize_(maxsize) {}
  Chan(const Chan&) = delete;
  Chan& operator=(const Chan&) = delete;

  std::size_t maxsize() const { return maxsize_; }

  // Appends item once there is room, waiting at most until deadline (none: as long as it takes).
  // On time-out returns false and leaves item with the caller, who may need to drop it under a
  // lock of its own (a Python object needs the GIL).
  template <class Gate = Direct>
  bool put_until(T& item, std::optional<TimePoint> deadline, Gate&& gate = Gate{}) {
    return put_where(item, deadline, gate, false);
  }
  // The same, ahead of the items put the plain way.
  template <class Gate = Direct>
  bool put_ahead_until(T& item, std::optional<TimePoint> deadline, Gate&& gate = Gate{}) {
    return put_where(item, deadline, gate, true);
  }

  // Takes the first item, waiting at most until deadline (none: as long as it takes). The
  // caller asks to take, so its finding the channel empty counts as the reader coming back from
  // whatever thread it comes (settling.h).
  template <class Gate = Direct>
  std::optional<T> get_until(std::optional<TimePoint> deadline, Gate&& gate = Gate{}) {
    return take_when_ready<std::optional<T>>(
        deadline, gate, [this](std::unique_lock<std::mutex>& lk) { return pop(lk); });
  }

  // Takes every item there, waiting until there is one (no deadline: as long as it takes); empty
  // on time-out. A reader that fell behind takes what queued up in one go, and those puts woke
  // it once.
  template <class Gate = Direct>
  std::deque<T> take_batch_until(std::optional<TimePoint> deadline, Gate&& gate = Gate{}) {
    return take_when_ready<std::deque<T>>(
        deadline, gate, [this](std::unique_lock<std::mutex>& lk) { return pop_all(lk); });
  }

  void put(T item) { put_until(item, std::nullopt); }
  // Throws Full when no room came within timeout seconds.
  void put(T item, double timeout) {
    if (!put_until(item, deadline_after(timeout))) throw Full();
  }
  void put_nowait(T item) {
    if (!put_until(item, Clock::now())) throw Full();
  }

  T get() { return std::move(*get_until(std::nullopt)); }
  // Takes the first item, waiting as long as it takes, with its number: how many items were
  // taken before it, plus one.
  std::pair<T, std::uint64_t> get_numbered() {
    Direct gate;
    return std::move(*take_when_ready<std::optional<std::pair<T, std::uint64_t>>>(
        std::nullopt, gate, [this](std::unique_lock<std::mutex>& lk) {
          const std::uint64_t number = taken_ + 1;
          return std::optional(std::pair<T, std::uint64_t>(pop(lk), number));
        }));
  }
  // How many items were ever put; a look without the channel's mutex, any thread.
  std::uint64_t put_count() const { return put_.load(std::memory_order_acquire); }
  // Throws Empty when no item came within timeout seconds.
  T get(double timeout) {
    auto item = get_until(deadline_after(timeout));
    if (!item) throw Empty();
    return std::move(*item);
  }
  T get_nowait() {
    auto item = get_until(Clock::now());
    if (!item) throw Empty();
    return std::move(*item);
  }

  // A look by any thread: it does not count as the reader coming back (a monitor's look).
  template <class Gate = Direct>
  bool empty(Gate&& gate = Gate{}) const {
    return with_lock(m_, gate, [this] { return items_.empty(); });
  }
  // The reader's own poll: finding the channel empty counts as the reader having come back when
  // it comes from the thread that last took; from any other thread it is a monitor's look.
  template <class Gate = Direct>
  bool poll_empty(Gate&& gate = Gate{}) {
    return poll_size(gate) == 0;
  }
  template <class Gate = Direct>
  std::size_t size(Gate&& gate = Gate{}) const {
    return with_lock(m_, gate, [this] { return items_.size(); });
  }
  // The same as the reader's poll: finding nothing counts as the reader having come back.
  template <class Gate = Direct>
  std::size_t poll_size(Gate&& gate = Gate{}) {
    return with_lock(m_, gate, [this] {
      if (items_.empty()) reader_.looked_empty(Look::reader);
      return items_.size();
    });
  }

  // Empties the channel and wakes every put waiting for room. The items are handed back so that
  // the caller drops them outside the channel's mutex.
  template <class Gate = Direct>
  std::deque<T> take_all(Gate&& gate = Gate{}) {
    std::deque<T> taken;
    with_lock(m_, gate, [&] {
      taken.swap(items_);
      taken_ += taken.size();
      ahead_ = 0;
      if (!taken.empty()) reader_.emptied();
      not_full_.notify_all();
    });
    return taken;
  }
  void clear() { take_all(); }

  // Empty, and the reader has looked again since its last take; or the reader's thread has
  // ended (settling.h).
  template <class Gate = Direct>
  bool settled(Gate&& gate) {
    return with_lock(m_, gate,
                     [this] { return (items_.empty() && reader_.back()) || reader_.gone(); });
  }
  bool settled() override { return settled(Direct{}); }
  void watch(SettleSignal& signal) override {
    std::lock_guard<std::mutex> lk(m_);
    reader_.watch(signal);
  }
  void unwatch(SettleSignal& signal) override {
    std::lock_guard<std::mutex> lk(m_);
    reader_.unwatch(signal);
  }

 private:
  // Waits until there is an item or the deadline passes (an empty result), then takes with
  // take(lk). An item already there is taken without the gate when the mutex is free.
  template <class Result, class Gate, class Take>
  Result take_when_ready(std::optional<TimePoint> deadline, Gate& gate, Take take) {
    {
      std::unique_lock<std::mutex> lk(m_, std::try_to_lock);
      if (lk.owns_lock() && !items_.empty()) return take(lk);
    }
    return gate([&]() -> Result {
      std::unique_lock<std::mutex> lk(m_);
      if (items_.empty()) {
        // A taker is back, whether it waits or leaves empty-handed.
        reader_.looked_empty(Look::any);
        auto ready = [this] { return !items_.empty(); };
        if (!deadline) {
          not_empty_.wait(lk, ready);
        } else if (!not_empty_.wait_until(lk, *deadline, ready)) {
          return Result{};
        }
      }
      return take(lk);
    });
  }

  bool has_room() const { return maxsize_ == 0 || items_.size() < maxsize_; }

  template <class Gate>
  bool put_where(T& item, std::optional<TimePoint> deadline, Gate& gate, bool ahead) {
    {
      std::unique_lock<std::mutex> lk(m_, std::try_to_lock);
      if (lk.owns_lock() && has_room()) {
        push(lk, item, ahead);
        return true;
      }
    }
    return gate([&] {
      std::unique_lock<std::mutex> lk(m_);
      auto room = [this] { return has_room(); };
      if (!deadline) {
        not_full_.wait(lk, room);
      } else if (!not_full_.wait_until(lk, *deadline, room)) {
        return false;
      }
      push(lk, item, ahead);
      return true;
    });
  }

  void push(std::unique_lock<std::mutex>& lk, T& item, bool ahead) {
    put_.fetch_add(1, std::memory_order_release);
    if (ahead) {
      items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(ahead_), std::move(item));
      ++ahead_;
    } else {
      items_.push_back(std::move(item));
    }
    lk.unlock();
    not_empty_.notify_one();
  }

  T pop(std::unique_lock<std::mutex>& lk) {
    T item = std::move(items_.front());
    items_.pop_front();
    ++taken_;
    if (ahead_ > 0) --ahead_;
    reader_.taken();
    lk.unlock();
    not_full_.notify_one();
    return item;
  }

  std::deque<T> pop_all(std::unique_lock<std::mutex>& lk) {
    std::deque<T> taken;
    taken.swap(items_);
    taken_ += taken.size();
    ahead_ = 0;
    reader_.taken();
    lk.unlock();
    not_full_.notify_all();
    return taken;
  }

  const std::size_t maxsize_;
  mutable std::mutex m_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;
  std::size_t ahead_ = 0;  // the first ahead_ items were put ahead
  std::atomic<std::uint64_t> put_{0};
  std::uint64_t taken_ = 0;
  ReaderMark reader_;
};

}  // namespace velmora::linkwell
