#include "linkwell/settle.h"

#include <algorithm>
#include <cstdint>

#include "linkwell/reader_thread.h"

namespace velmora::linkwell {

namespace {

// Keeps signal registered with every channel, and with the end of every thread (a reader that
// ends settles its channel), for the length of one wait.
class Watching {
 public:
  Watching(std::span<Settleable* const> chans, SettleSignal& signal)
      : chans_(chans), signal_(signal) {
    wake_on_thread_end(signal_);
    for (Settleable* c : chans_) c->watch(signal_);
  }
  ~Watching() {
    for (Settleable* c : chans_) c->unwatch(signal_);
    stop_waking_on_thread_end(signal_);
  }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;

 private:
  std::span<Settleable* const> chans_;
  SettleSignal& signal_;
};

bool all_settled(std::span<Settleable* const> chans) {
  return std::all_of(chans.begin(), chans.end(), [](Settleable* c) { return c->settled(); });
}

}  // namespace

bool wait_settled(std::span<Settleable* const> chans, std::optional<TimePoint> deadline,
                  std::stop_token stop) {
  SettleSignal signal;
  Watching watching(chans, signal);
  for (;;) {
    // Read before the pass: a channel that settles after its check raises past it.
    const std::uint64_t seen = signal.epoch();
    if (stop.stop_requested()) return false;
    if (all_settled(chans)) return true;
    if (!signal.wait_past(seen, deadline, stop)) {
      return !stop.stop_requested() && all_settled(chans);
    }
  }
}

}  // namespace velmora::linkwell
