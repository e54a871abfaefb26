// A backtest order from its request to its result: counted, checked by the backtest's own checks
// (order_checks.h: no volume bounds, tick or band, only a known direction, the day's limits, the
// funds and the closable volume), then handed to the backtest's order port, its immediate fill
// (backtest_fill_port.h). The caller holds data_lock across the whole entry.
#pragma once

#include <variant>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/backtest/backtest_fill_port.h"
#include "korvane/rules/backtest/fill_records.h"
#include "korvane/rules/backtest/result_rows.h"
#include "korvane/rules/backtest/trading_days.h"
#include "korvane/rules/entry/order_port.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

// The checks, then port: every order advances both counters, refused or not, except one for an
// instrument without an instrument record. A refusal writes no order, trade, volume, funds or
// row. quotes: a market order's price (order_checks.h).
entry::EntryOutcome enter_order(ledger::Ledger& books, accounting::RateSource& rates,
                                OrderCounters& counters, const entry::OrderTicket& t,
                                const accounting::QuoteLookup& quotes, entry::OrderPort& port);

using OrderOutcome = std::variant<entry::Refusal, Fill>;

// enter_order with the immediate fill as its port: the refusal, or what the fill did.
OrderOutcome insert_order(ledger::Ledger& books, accounting::RateSource& rates,
                          OrderCounters& counters, BacktestDays& days, const BacktestOrder& order,
                          const accounting::QuoteLookup& quotes);

}  // namespace velmora::korvane::backtest
