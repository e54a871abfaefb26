// The two trading days a backtest keeps apart from the quotes' own: the day of its last day row,
// which decides when a marked quote opens a new day; and the day its positions' today volumes
// belong to, so that a new trading day turns today's contracts into earlier ones and SHFE's and
// INE's "Close" and "CloseToday" draw on the right ones. Kept by the session, changed under
// data_lock by the fills and the marking.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

struct BacktestDays {
  std::optional<std::string> marked;   // none until the first marked quote
  std::optional<std::string> volumes;  // none until the first fill or marked quote
};

// Brings the today volumes up to TradingDay: when it is later than the day they belong to, every
// position's today contracts count as earlier ones from now on. An earlier trading day (a fill
// signalled on the day before, booked after the first quote of the next) changes nothing: the
// contracts it opens count as today's of the later day.
void roll_volumes(ledger::PositionBook& positions, BacktestDays& days,
                  const std::string& TradingDay);

}  // namespace velmora::korvane::backtest
