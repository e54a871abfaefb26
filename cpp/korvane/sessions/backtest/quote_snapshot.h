// The backtest's quote of one instrument: the one the quote thread stored, or, for an instrument
// without one (not quoted yet, or unsubscribed), a snapshot of its recorded quotes as they stand at
// the replay's time point, stored and handed to the quote thread like a replayed quote.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/backtest/backtest_quote.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

// The stored quote of InstrumentID unless it is unsubscribed. Otherwise the snapshot: the row of
// the instrument's table in the engine (the first table whose first row is of the instrument)
// that was last recorded at or before the replay's time point (the first row before the replay
// has released a quote), enriched as a replayed quote is, stored, and put on the session's own
// quote channel when it has one. None when no snapshot can be had: the engine holds no table of
// the instrument (none once the replay has ended), nothing of it was recorded yet, or it has no
// instrument record. GIL not held.
std::optional<BacktestQuote> get_quote(TraderBackTestApi& s, const std::string& InstrumentID);

// The quotes an order on InstrumentID is priced and checked at, taken before it is filled: its
// own and, for a combination, its legs'. GIL not held.
void quote_order_instruments(TraderBackTestApi& s, const std::string& InstrumentID);

}  // namespace velmora::korvane::backtest
