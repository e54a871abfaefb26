// Whether a trade return is held by the position books loaded from the exchange. The start-up
// loads the combination details, then the details; the router dates that load by its count of
// callbacks. A front answers a query from its books as they stand when it takes the query, so a
// return counted before the load's first query went out is in what it loaded, and one counted
// after the detail query's last answer is not. One counted in between may be either: a plain
// open is in the load exactly when the details hold its trade; any other fill cannot be told
// from what the books hold, and the start-up asks both queries again until no such fill falls
// between them (or gives up, and the return is named).
#pragma once

#include <cstdint>

#include "ctp/records/orders.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

struct DetailLoad {
  // The count when the load's first query went out: returns counted up to it are in the load.
  std::uint64_t from = 0;
  // The count of the detail query's last answer: returns counted after it are not (0: nothing
  // loaded yet).
  std::uint64_t to = 0;
  // A load the session ran once logged in, when the start-up's left the books unsure.
  bool once_logged_in = false;
};

enum class Held { no, yes, unknown };

// True when the details alone tell whether the load holds the trade: a plain open (not a leg of
// a combination) adds a detail of its own trade, and touches no combination.
bool told_by_details(const ctp::CThostFtdcTradeField& t);

// Whether the load holds the trade whose return was counted at seq; the caller holds data_lock.
Held held_by(const DetailLoad& load, std::uint64_t seq, const ctp::CThostFtdcTradeField& t,
             const ledger::DetailBook& details);

}  // namespace velmora::korvane::trader::fills
