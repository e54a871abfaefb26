// The replay's lock-step: the next quote is released only once everything the last one set off
// is done. The quote thread is back at the session's quote channel, the strategy is back at its
// quote channel (a get, or its own look that found it empty), and every request it put on its
// request channel is served: each of these is one of our channels being settled
// (linkwell/settling.h). A channel whose reader thread has ended holds nothing back. A channel
// that is not one of ours can only be asked whether it is empty, which it is polled for. A wait
// longer than settings().replay_stall_log logs, once, which channel it still waits for (for the
// strategy's quote channel, what brings it back), and goes on waiting.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "linkwell/chan.h"
#include "linkwell/py_ref.h"
#include "linkwell/settling.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

class ReplayGate {
 public:
  // Finds the channels as the session holds them now: its own quote channel, the user's quote
  // channel (only reached through "rtn_queue"), and the request channel. GIL not held.
  explicit ReplayGate(TraderBackTestApi& s);
  ~ReplayGate();

  // Waits until every channel has settled; false when stop is asked first. GIL not held.
  bool wait(std::stop_token stop);

 private:
  // One pass: true once every channel is settled, false at the deadline or on stop.
  bool settle(std::optional<linkwell::TimePoint> deadline, std::stop_token stop);
  bool others_empty();
  // The names of the channels not settled now. GIL not held.
  std::vector<std::string> unsettled();

  TraderBackTestApi& s_;
  std::vector<linkwell::Settleable*> native_;  // upstream first
  std::vector<std::string> native_names_;
  std::vector<linkwell::PyRef> others_;
  std::vector<std::string> other_names_;
};

}  // namespace velmora::korvane::backtest
