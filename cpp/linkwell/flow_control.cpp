/*
 * Keeps the send times behind request-rate admission, in one queue per request class and one for
 * the whole session. A check drops expired times, compares what is left with the limits and
 * reports how long a refused sender has to wait; recording adds the same moment to both queues.
 * Check and record take no lock themselves and rely on the caller holding the controller's mutex.
 */
#include "linkwell/flow_control.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/settings.h"
#include "core/span.h"

namespace velmora::linkwell {

namespace {

Clock::duration seconds(double s) { return core::span_of(s); }

// Drops the sends that have left the window.
void prune(std::deque<TimePoint>& sent, TimePoint now, Clock::duration window) {
  while (!sent.empty() && sent.front() <= now - window) sent.pop_front();
}

// Whether one more send fits under limit; if not, how long until it does.
bool fits(const std::deque<TimePoint>& sent, const std::optional<double>& limit, TimePoint now,
          Clock::duration window, Clock::duration& wait) {
  if (!limit) return true;
  // A fractional limit rounds up: under 2.5, a third send still passes because only 2 are counted,
  // so the cap is 3. NaN counts as 1.
  const double cap = std::isnan(*limit) ? 1.0 : std::ceil(std::max(1.0, *limit));
  if (static_cast<double>(sent.size()) < cap) return true;
  // The send that must leave the window for the count to drop below the cap.
  const auto blocking = sent.size() - static_cast<std::size_t>(cap);
  // With 5 sends and a cap of 3 this is index 2: once it and the two older ones expire, 2 remain.
  // The maximum keeps the longer of the session and class waits.
  wait = std::max(wait, sent[blocking] + window - now);
  return false;
}

}  // namespace

Clock::duration FlowControl::max_nap() { return seconds(core::settings().flow_control_poll); }

Clock::duration FlowControl::window() { return seconds(core::settings().flow_control_window); }

void FlowControl::nap_for(Clock::duration span) {
  if (span > Clock::duration::zero()) std::this_thread::sleep_for(span);
}

bool FlowControl::check(std::string_view reqfunc, const Limits& limits, TimePoint now,
                        Clock::duration& wait) {
  const Clock::duration span = window();
  wait = Clock::duration::zero();
  prune(session_sent_, now, span);
  bool ok = fits(session_sent_, limits.session, now, span, wait);
  auto it = sent_.find(reqfunc);
  // A class with no recorded send passes its own limit, since every cap is at least 1.
  if (it != sent_.end()) {
    prune(it->second, now, span);
    // fits stands before ok so that it runs, and can lengthen wait, even when the session limit
    // has already refused.
    ok = fits(it->second, limits.request, now, span, wait) && ok;
  }
  return ok;
}

void FlowControl::record(std::string_view reqfunc, TimePoint now) {
  const Clock::duration span = window();
  auto it = sent_.find(reqfunc);
  if (it == sent_.end()) it = sent_.emplace(std::string(reqfunc), std::deque<TimePoint>{}).first;
  prune(it->second, now, span);
  it->second.push_back(now);
  prune(session_sent_, now, span);
  session_sent_.push_back(now);
}

}  // namespace velmora::linkwell
