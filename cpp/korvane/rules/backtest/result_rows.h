// The result rows a backtest appends as it runs (what each holds: result_row.h) and the chart
// point the engine draws from each appended row.
#pragma once

#include <optional>
#include <string>

#include "core/date_time.h"
#include "core/record_macro.h"
#include "korvane/rules/backtest/result_row.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

// A point of the engine's equity curve: the row's moment, its balance and starting balance to
// the cent and its risk ratio to four decimals (half to even; NaN stays NaN).
#define VELMORA_CHART_POINT_FIELDS(X) \
  X(core::DateTime, current_datetime) \
  X(double, current_balance)          \
  X(double, pre_balance)              \
  X(double, current_risk_ratio)
struct ChartPoint {
  VELMORA_RECORD(ChartPoint, VELMORA_CHART_POINT_FIELDS)
};
#undef VELMORA_CHART_POINT_FIELDS

// The row of the starting funds, written before the first quote: no moment, no trade.
ResultRow starting_row(const ledger::AccountRecord& funds);

// The row of a fill: the funds after it, the order as filled (its outcome among it), the
// request's own words for its direction and offset, dated by the quote the order was signalled
// on.
struct FillFacts {
  core::DateTime ctp_datetime;
  std::string Direction;  // "Buy" or "Sell" as the request wrote it
  std::string Offset;     // "Open", "Close", ... as the request wrote it
};
ResultRow fill_row(const ledger::AccountRecord& funds, const ledger::OrderRecord& order,
                   const FillFacts& facts);

// The row of a new trading day, at the first marked quote of it: the funds after that quote, no
// trade, no commission.
ResultRow day_row(const ledger::AccountRecord& funds, const core::DateTime& datetime,
                  const std::string& InstrumentID, const std::string& TradingDay);

// Throws std::invalid_argument for a row without a moment (the starting row draws no point).
ChartPoint chart_point(const ResultRow& row);

}  // namespace velmora::korvane::backtest
