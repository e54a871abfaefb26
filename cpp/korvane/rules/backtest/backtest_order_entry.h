// A backtest order from its request to its result: numbered, checked, filled whole at once at its
// price, booked into its position record, charged, and the funds recomputed from the position
// records, with the fill's result row and chart point. One call does the fill and its funds
// stage, so the caller holds data_lock across it and no marked quote lands in between.
#pragma once

#include <variant>

#include "korvane/rules/backtest/fill_records.h"
#include "korvane/rules/backtest/result_rows.h"
#include "korvane/rules/backtest/trading_days.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;

// What a fill did, copied for the caller to push and append.
struct Fill {
  ledger::OrderRecord order;  // as stored, its one trade listed and its outcome set
  ledger::TradeRecord trade;  // as stored
  double commission = 0.0;          // this fill's
  ledger::PositionRecord position;  // the order's position after the fill
  ledger::AccountRecord funds;      // after the fill
  ResultRow row;                    // for the run's result rows
  ChartPoint chart;                 // for the engine, when it draws
};

using OrderOutcome = std::variant<entry::Refusal, Fill>;

// quotes: a market order's price (order_checks.h). Every order advances both counters, refused
// or not, except one for an instrument without an instrument record. A refusal writes no order,
// trade, volume, funds or row. The caller holds data_lock.
OrderOutcome insert_order(ledger::Ledger& books, accounting::RateSource& rates,
                          OrderCounters& counters, BacktestDays& days, const BacktestOrder& order,
                          const accounting::QuoteLookup& quotes);

}  // namespace velmora::korvane::backtest
