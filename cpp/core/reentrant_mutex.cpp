#include "core/reentrant_mutex.h"

namespace velmora::core {

namespace {

struct Bound {
  bool set = false;
  timespec until{};
};
// Kept in this library, so that every module's inlined lock() reads the same one.
thread_local Bound bound;

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

const timespec* lock_bound() { return bound.set ? &bound.until : nullptr; }

LockBound::LockBound(double seconds) : had_(bound.set), before_(bound.until) {
  constexpr long kSecondNs = 1'000'000'000;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const double whole = seconds > 0 ? seconds : 0.0;
  // Cut at 1e9 s, within any time_t.
  const auto secs = static_cast<long long>(whole < 1e9 ? whole : 1e9);
  until.tv_sec += static_cast<time_t>(secs);
  until.tv_nsec += static_cast<long>((whole - static_cast<double>(secs)) * kSecondNs);
  if (until.tv_nsec >= kSecondNs) {
    until.tv_sec += 1;
    until.tv_nsec -= kSecondNs;
  }
  if (!had_ || earlier(until, before_)) bound.until = until;
  bound.set = true;
}

LockBound::LockBound(Unbounded) : had_(bound.set), before_(bound.until) { bound.set = false; }

LockBound::~LockBound() {
  bound.set = had_;
  bound.until = before_;
}

}  // namespace velmora::core
