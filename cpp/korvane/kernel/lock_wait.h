// A wait for a re-entrant mutex that can give up. The standard mutex has no timed wait, but the
// platform's mutex under it has: the thread sleeps in that, woken as soon as the mutex is let go,
// as a plain lock would be, and asks the caller's condition every millisecond until it is taken
// or the condition says to stop.
#pragma once

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <mutex>

namespace velmora::korvane::kernel {

// True when the calling thread took m (once more); false when give_up() said to stop first.
template <class GiveUp>
bool take_unless(std::recursive_mutex& m, GiveUp give_up) {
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
    if (pthread_mutex_clocklock(m.native_handle(), CLOCK_MONOTONIC, &until) == 0) return true;
  }
  return false;
}

// The same, giving up once seconds have passed.
inline bool take_within(std::recursive_mutex& m, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  return take_unless(m, [end] { return std::chrono::steady_clock::now() >= end; });
}

}  // namespace velmora::korvane::kernel
