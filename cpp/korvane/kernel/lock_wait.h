// A wait for a re-entrant mutex that can give up. The standard mutex has no timed wait, but the
// platform's mutex under it has: the thread sleeps in that, woken as soon as the mutex is let go,
// as a plain lock would be, and asks the caller's condition every millisecond until it is taken
// or the condition says to stop.
#pragma once

#include <time.h>

#include <chrono>

#include "core/reentrant_mutex.h"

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
inline bool take_within(core::ReentrantMutex& m, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  return take_unless(m, [end] { return std::chrono::steady_clock::now() >= end; });
}

}  // namespace velmora::korvane::kernel
