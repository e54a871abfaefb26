/*
 * Gathers save signals from a channel into bursts without repeats and hands each to the save
 * callback on the calling thread. Signals that come during a save wait in the channel for the next
 * burst.
 */
#include "korvane/kernel/save_bursts.h"

#include <algorithm>
#include <optional>

#include "core/settings.h"
#include "core/span.h"

namespace velmora::korvane::kernel {

namespace {

// Adds the item's signal to the burst, once; true when it is the stop item.
bool take_signal(Item& item, const std::vector<std::string>& signals,
                 std::vector<std::string>& burst) {
  if (is_text(item, "exception")) return true;
  for (const std::string& signal : signals) {
    if (!is_text(item, signal)) continue;
    if (std::find(burst.begin(), burst.end(), signal) == burst.end()) burst.push_back(signal);
    break;
  }
  return false;
}

}  // namespace

void serve_save_bursts(linkwell::Chan<Item>& chan, const std::vector<std::string>& signals,
                       const std::function<void(const std::vector<std::string>& burst)>& save) {
  std::optional<linkwell::Clock::time_point> last;
  for (;;) {
    std::vector<std::string> burst;
    Item first = chan.get();
    bool stop = take_signal(first, signals, burst);
    auto until = linkwell::Clock::now();
    // With an interval of 0.5 s and a last save at 10.0, a signal at 10.2 gathers until 10.5; one
    // at 11.0 does not wait.
    if (last) until = std::max(until, *last + core::span_of(core::settings().book_save_interval));
    while (!stop) {
      std::optional<Item> more = chan.get_until(until);
      if (!more) break;
      stop = take_signal(*more, signals, burst);
    }
    if (!burst.empty()) {
      // Taken before save runs, so the interval counts from start to start.
      last = linkwell::Clock::now();
      save(burst);
    }
    if (stop) return;
  }
}

}  // namespace velmora::korvane::kernel
