// A wait for a re-entrant mutex that can give up. The standard mutex has no timed wait, but the
// platform's mutex under it has: the thread sleeps in that, woken as soon as the mutex is let go,
// as a plain lock would be, and asks the caller's condition every millisecond until it is taken
// or the condition says to stop.
//
// A call with a time-out of its own bounds its thread's waits for a session's data_lock by it
// (within_lock_bound), so that it never waits for ever on a holder that waits for it in turn.
#pragma once

#include <time.h>

#include <chrono>
#include <string>
#include <utility>

#include "core/reentrant_mutex.h"
#include "core/settings.h"
#include "core/text.h"

namespace velmora::korvane::kernel {

// True when the calling thread took m (once more); false when give_up() said to stop first.
template <class GiveUp>
bool take_unless(core::ReentrantMutex& m, GiveUp give_up) {
  if (m.try_lock()) return true;
  constexpr long kCheckNs = 1'000'000, kSecondNs = 1'000'000'000;
  while (!give_up()) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += kCheckNs;
    if (until.tv_nsec >= kSecondNs) {
      until.tv_sec += 1;
      until.tv_nsec -= kSecondNs;
    }
    if (m.try_lock_until(until)) return true;
  }
  return false;
}

// The same, giving up once seconds have passed.
// No later than the calling thread's bound (core::LockBound), when it has one: a call's own
// time-out is not stretched by a wait made on its way.
inline bool take_within(core::ReentrantMutex& m, double seconds) {
  using Clock = std::chrono::steady_clock;
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  if (const timespec* until = core::lock_bound()) {
    // steady_clock is the monotonic clock the bound is read on.
    const decltype(end) bound(std::chrono::duration<double>(static_cast<double>(until->tv_sec)) +
                              std::chrono::duration<double, std::nano>(until->tv_nsec));
    if (bound < end) end = bound;
  }
  return take_unless(m, [end] { return Clock::now() >= end; });
}

// Runs call with the calling thread's waits for a lock it does not hold bounded to `seconds`
// (core::LockBound); when such a wait gives up, expired() answers instead, after the bound is let
// go. Inside a call that set a bound already, call only runs: a wait that gives up ends the
// outer call, which alone knows what its caller is told (an insert's quote snapshot, say).
template <class Call, class Expired>
auto within_lock_bound(double seconds, Call&& call, Expired&& expired) -> decltype(call()) {
  if (core::lock_bound()) return call();
  try {
    core::LockBound bound(seconds);
    return call();
  } catch (const core::LockWaitExpired&) {
    return expired();
  }
}

// A user's call without a time-out of its own (a read of a book, say) waits for another thread's
// hold of data_lock no longer than a query waits for its answer, each time it waits: it runs
// call with that bound on each wait (core::LockWaitBound), `what` naming it. A wait that gives
// up throws core::LockWaitExpired on to the caller's edge, which says so (lock_wait_words).
template <class Call>
decltype(auto) with_lock_wait_bound(const char* what, Call&& call) {
  core::LockWaitBound bound(core::settings().query_answer_timeout, what);
  return std::forward<Call>(call)();
}

// The words of a call given up because another thread held the lock past its per-wait bound:
// "<what>:等待data_lock超时(120.0秒),其他线程仍持有该锁" (no name when it has none).
inline std::string lock_wait_words(const core::LockWaitExpired& e) {
  std::string words = e.what ? std::string(e.what) + ":" : std::string();
  return words + "等待data_lock超时(" + core::repr_float(e.seconds) + "秒),其他线程仍持有该锁";
}

}  // namespace velmora::korvane::kernel
