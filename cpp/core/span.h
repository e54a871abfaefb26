// Spans of time given in seconds, as the steady clock counts them. Waits, time-outs and answer
// delays come from users and settings as plain numbers: a negative span or one that is not a
// number counts as zero, and a span beyond any session's life is cut to one the clock can still
// add to now without overflowing.
#pragma once

#include <algorithm>
#include <chrono>

namespace velmora::core {

using SteadyClock = std::chrono::steady_clock;

// About 31 years: as good as for ever to a trading session.
inline constexpr double kLongestSpan = 1e9;

inline SteadyClock::duration span_of(double seconds) {
  if (!(seconds > 0)) return SteadyClock::duration::zero();
  return std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(std::min(seconds, kLongestSpan)));
}

}  // namespace velmora::core
