// The replay's lock-step: the next quote is released only once everything the last one set off
// is done. The quote thread is back at the session's quote channel, the strategy is back at its
// quote channel (a blocking get, or a look that found it empty), and every request it put on its
// request channel is served: each of these is one of our channels being settled
// (linkwell/settling.h). A channel that is not one of ours can only be asked whether it is empty,
// which it is polled for.
#pragma once

#include <stop_token>
#include <vector>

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
  bool others_empty();

  std::vector<linkwell::Settleable*> native_;  // upstream first
  std::vector<linkwell::PyRef> others_;
};

}  // namespace velmora::korvane::backtest
