// A wait for a re-entrant mutex that can give up: the mutex has no timed wait, so it is tried
// again after short naps, each twice the last, up to a millisecond, until it is taken or the
// caller's condition says to stop.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace velmora::korvane::kernel {

// True when the calling thread took m (once more); false when give_up() said to stop first.
template <class GiveUp>
bool take_unless(std::recursive_mutex& m, GiveUp give_up) {
  if (m.try_lock()) return true;
  auto nap = std::chrono::microseconds(50);
  while (!give_up()) {
    std::this_thread::sleep_for(nap);
    if (m.try_lock()) return true;
    nap = std::min(nap * 2, std::chrono::microseconds(1000));
  }
  return false;
}

// The same, giving up once seconds have passed.
inline bool take_within(std::recursive_mutex& m, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  return take_unless(m, [end] { return std::chrono::steady_clock::now() >= end; });
}

}  // namespace velmora::korvane::kernel
