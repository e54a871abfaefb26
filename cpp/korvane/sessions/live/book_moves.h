// What the fills and combination actions routed since a query went out moved of the position
// books: a given-up step's late answer, which the exchange took before them, sets aside only that
// (startup_loads.cpp) and loads the rest.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "ctp/records/combinations.h"
#include "ctp/records/orders.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader {

class BookMoves {
 public:
  // The router, at a trade return or a combination action, counted at seq.
  void note_trade(const ctp::CThostFtdcTradeField& t, std::uint64_t seq);
  void note_comb_action(const ctp::CThostFtdcCombActionField& c, std::uint64_t seq);
  // A fill or an action counted after `since` moved InstrumentID's positions.
  bool traded_since(const std::string& InstrumentID, std::uint64_t since) const;
  // A fill or an action counted after `since` moved the combination details: a fill of a
  // combination order, an action on a combination, or a close of a combination's leg (it may
  // release combined lots). The legs are those of the combinations `books` lists or holds; the
  // caller holds no lock but may hold data_lock.
  bool combinations_moved_since(const ledger::Ledger& books, std::uint64_t since) const;

 private:
  mutable std::mutex lock_;
  // By instrument, the count of its latest fill or action, and of its latest close.
  std::map<std::string, std::uint64_t> traded_;
  std::map<std::string, std::uint64_t> closed_;
  // The count of the latest fill of a combination order or action on a combination.
  std::uint64_t combined_ = 0;
};

}  // namespace velmora::korvane::trader
