// Which fills the funds record holds, told by the order the front delivered the funds answers and
// the trade returns in (the router's count of each callback), not by when a worker took them: the
// funds answers and the trade returns are handled on two threads, so an answer the front made
// after a fill may be merged before that fill is booked, and one it made before may be merged
// after.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::korvane::trader::ledger {

struct FundsOrder {
  // The count of the funds answer last merged into the funds record; 0: none yet (a backtest's
  // funds, which no answer loads).
  std::uint64_t answered = 0;
  // A fill the funds counted by themselves since that answer: what it added on top of it.
  struct Counted {
    std::uint64_t seq = 0;
    double commission = 0.0;
    double cash_in = 0.0;
  };
  std::vector<Counted> counted;

  // Whether the funds answer last merged holds the fill whose return was counted as seq: the
  // front delivered that answer after the return.
  bool holds(std::uint64_t seq) const { return answered != 0 && answered > seq; }
};

}  // namespace velmora::korvane::trader::ledger
