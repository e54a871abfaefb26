// A backtest order as the strategy's request gives it: its words, its volume, its price (none:
// a market order) and the quote it was signalled on, whose trading day and moment date the fill.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "korvane/rules/backtest/fill_records.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

// Reads the request; KeyError for a key it lacks ("_signal_quote" and, in it, "TradingDay" and
// "ctp_datetime" included), TypeError or ValueError for a value that does not fit. GIL held.
BacktestOrder read_order(nanobind::handle request);

// The order entry of a request: sets its "wait_return" to True, reads it, runs the order without
// the GIL and answers it: the refusal message, or {order_id: the order}. GIL held.
VELMORA_API nanobind::object insert_order_of(TraderBackTestApi& s, nanobind::handle request);

}  // namespace velmora::korvane::backtest
