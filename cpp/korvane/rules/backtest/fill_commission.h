// The commission of a backtest fill, charged as the commission lookups charge the same trade of
// the trade book, by the same decision (accounting/trade_charge.h): opens at the open rates;
// closes on SHFE and INE by their own flag (close today at the close-today rates, any other at
// the close rates); closes elsewhere split into close-today and earlier contracts by replaying
// the instrument's trades. So the run's
// Commission, fill by fill, adds up to what the lookups answer for its trades (before their
// rounding to the cent). With a backtest's futures rates every contract costs its fee per
// contract whatever the offset; an option's close takes its own close rates.
#pragma once

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

// trade: the record just stored in the trade book; ins: its instrument's record. Throws
// std::invalid_argument when a trade of the instrument has a date, time or number that does
// not read.
double fill_commission(const ledger::TradeBook& trades, const ledger::TradeRecord& trade,
                       const ledger::InstrumentRecord& ins, accounting::RateSource& rates);

}  // namespace velmora::korvane::backtest
