// Which fills the funds record holds, told by the order the front delivered the funds answers and
// the returns in (the router's count of each callback), not by when a worker took them: the funds
// answers and the returns are handled on separate threads, so an answer the front made after a
// fill may be merged before that fill is booked, and one it made before may be merged after.
//
// A fill is dated by the first order return that reported its traded volume, which the front
// delivers before the fill's trade return: an answer the front delivered after that order return
// was made after the fill.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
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

  // Whether the funds answer last merged holds the fill dated seq: the front delivered that
  // answer after it.
  bool holds(std::uint64_t seq) const { return answered != 0 && answered > seq; }

  // An order return counted as seq reported VolumeTraded lots of the order (ExchangeID,
  // OrderSysID) traded. Only a rise is kept: an order keeps a note for each part it traded.
  void note_traded(const std::string& ExchangeID, const std::string& OrderSysID,
                   std::uint64_t seq, int VolumeTraded);
  // The date of a fill of that order whose return was counted as seq, and which brings the
  // order's traded lots of its instrument to through: the first order return that reported as
  // many, when the front delivered it before the trade return; else the trade return's own.
  std::uint64_t fill_date(const std::string& ExchangeID, const std::string& OrderSysID, int through,
                          std::uint64_t seq) const;
  // The order book was emptied with the connection: its orders' returns are told again.
  void forget_orders() { reported_.clear(); }

 private:
  struct Reported {
    std::uint64_t seq = 0;
    int traded = 0;
  };
  std::map<std::pair<std::string, std::string>, std::vector<Reported>> reported_;
};

}  // namespace velmora::korvane::trader::ledger
