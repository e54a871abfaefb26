/*
 * Keeps two limits per thread on waiting for a ReentrantMutex: a fixed deadline and a longest time
 * for each single wait. Scope objects save the values they find and restore them on destruction,
 * so they must end in reverse order on their own thread. next_wait_until picks the earlier end and
 * records which limit gave it, which throw_expired then reads.
 */
#include "core/reentrant_mutex.h"

namespace velmora::core {

namespace {

struct Bound {
  bool set = false;
  timespec until{};
  double per_wait = 0.0;  // 0: none
  const char* what = nullptr;
  bool per_wait_ends = false;  // the last wait's end was set by per_wait
};
// Kept in this library, so that every module's inlined lock() reads the same one.
thread_local Bound bound;

constexpr long kSecondNs = 1'000'000'000;

timespec seconds_from_now(double seconds) {
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  // A negative or NaN argument counts as zero, so the deadline is now.
  const double whole = seconds > 0 ? seconds : 0.0;
  // Cut at 1e9 s, within any time_t.
  const auto secs = static_cast<long long>(whole < 1e9 ? whole : 1e9);
  until.tv_sec += static_cast<time_t>(secs);
  until.tv_nsec += static_cast<long>((whole - static_cast<double>(secs)) * kSecondNs);
  // Both parts are below one second, so one carry is enough: 0.5 s plus 0.75 s gives 1,250,000,000
  // ns, stored as 1 s and 250,000,000 ns.
  if (until.tv_nsec >= kSecondNs) {
    until.tv_sec += 1;
    until.tv_nsec -= kSecondNs;
  }
  return until;
}

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

const timespec* lock_bound() { return bound.set ? &bound.until : nullptr; }

bool lock_waits_bounded() { return bound.set || bound.per_wait > 0; }

timespec next_wait_until() {
  if (bound.per_wait <= 0) {
    bound.per_wait_ends = false;
    return bound.until;
  }
  const timespec until = seconds_from_now(bound.per_wait);
  // On a tie the fixed deadline counts as the one that ended the wait.
  bound.per_wait_ends = !bound.set || earlier(until, bound.until);
  return bound.per_wait_ends ? until : bound.until;
}

void ReentrantMutex::throw_expired() {
  if (bound.per_wait_ends) throw LockWaitExpired{bound.per_wait, bound.what};
  throw LockWaitExpired{};
}

LockBound::LockBound(double seconds) : had_(bound.set), before_(bound.until) {
  const timespec until = seconds_from_now(seconds);
  if (!had_ || earlier(until, before_)) bound.until = until;
  bound.set = true;
}

LockBound::LockBound(Unbounded) : had_(bound.set), before_(bound.until) { bound.set = false; }

LockBound::~LockBound() {
  bound.set = had_;
  bound.until = before_;
}

LockWaitBound::LockWaitBound(double seconds, const char* what)
    : before_(bound.per_wait), before_what_(bound.what) {
  // A bound of 0 would be none: the shortest wait stands for it.
  const double wait = seconds > 0 ? seconds : 1e-9;
  // An outer shorter wait keeps its own name too, so the error names the call whose limit applied.
  if (before_ <= 0 || wait < before_) {
    bound.per_wait = wait;
    bound.what = what;
  }
}

LockWaitBound::~LockWaitBound() {
  bound.per_wait = before_;
  bound.what = before_what_;
}

// The base clears the deadline first; its destructor restores it after the per-wait limit is back.
LockUnbound::LockUnbound() : LockBound(Unbounded{}), per_wait_(bound.per_wait) {
  bound.per_wait = 0.0;
}

LockUnbound::~LockUnbound() { bound.per_wait = per_wait_; }

}  // namespace velmora::core
