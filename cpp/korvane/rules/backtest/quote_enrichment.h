// A replayed quote made ready for the books and the user: a spread's last price from its legs'
// stored quotes, and what every quote of the trading side carries besides the recorded fields.
#pragma once

#include "korvane/rules/backtest/backtest_quote.h"
#include "korvane/rules/market/calendar.h"
#include "korvane/rules/market/completion.h"

namespace velmora::korvane::backtest {

namespace market = trader::market;

// Enriches q in place, measured by m (which must be ok; market::measure_of):
// - a spread's LastPrice: its legs' spread last price while both legs have stored quotes (NaN
//   when either lies outside its own limits); kept as it came otherwise;
// - price_decs: the decimals of the price tick as it was written (a whole number has none), a
//   spread's of its first leg;
// - ins_class: "CALL", "PUT" or "FUTURE" by the quote's own instrument; a recorded quote is
//   never classed a combination;
// - AveragePrice: Turnover / Volume / the contract multiplier (a spread's first leg's), on every
//   exchange; NaN when nothing traded, the turnover is 0 or the multiplier is 0;
// - UpdateTime, when it came empty: the local time of day of now.
// Its TradingDay, ActionDay and moments stay as the replay gave them. The caller holds data_lock.
void enrich_quote(BacktestQuote& q, const market::Measure& m, const ledger::QuoteBook& quotes,
                  const market::LocalStamp& now);

}  // namespace velmora::korvane::backtest
