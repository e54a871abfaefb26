// A replayed quote marked into the backtest's books, with its funds stage, in one call: the
// caller holds data_lock across it, so no fill lands between the marking and the funds.
//
// A quote is marked when its instrument has a position record and an instrument record. Its
// position is valued at the quote (a plain instrument at its last price within the day's limits,
// else the previous settlement price; a combination as spread_marks.h says, left as it was while
// a leg has no quote); a side without contracts shows no profits (NaN). On the first marked
// quote of a new trading day, of whatever instrument, the today volumes of every position turn
// into earlier ones, the quote's position holds its margins afresh at its open prices, and a day
// row is written. Then the funds are recomputed from every position record.
//
// A mark that comes out as no finite number (a quote without a usable price, or one so large
// that the profits overflow) is never booked: the position keeps its last marks, and funds whose
// figures would not all be finite keep the last ones, the position with them; the outcome says
// so. A day row and its chart point still follow, with the figures kept.
#pragma once

#include <optional>
#include <string>

#include "core/date_time.h"
#include "korvane/rules/backtest/result_rows.h"
#include "korvane/rules/backtest/trading_days.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;

// What a marked quote did, copied for the caller to push and append.
struct MarkedQuote {
  ledger::PositionRecord position;   // the quote's position after the marking
  ledger::AccountRecord funds;       // after the funds stage
  std::optional<ResultRow> day_row;  // on the first marked quote of a trading day
  std::optional<ChartPoint> chart;   // with the day row, for the engine when it draws
  bool unbooked = false;             // the mark was not booked: the figures are the last ones
};

// The quote of InstrumentID, on TradingDay at the moment datetime, must already be stored in the
// quote book. None, and nothing changed, for a quote that is not marked. The caller holds
// data_lock.
std::optional<MarkedQuote> mark_quote(ledger::Ledger& books, accounting::RateSource& rates,
                                      BacktestDays& days, const std::string& InstrumentID,
                                      const std::string& TradingDay,
                                      const core::DateTime& datetime);

}  // namespace velmora::korvane::backtest
