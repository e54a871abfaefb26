// How one filled trade is charged commission: the decision the commission lookups, their table
// forms and a backtest's fills share, so that each charges a trade as the others do.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// The commission rates a trade of an instrument is charged at: an option's from the option
// lookup, any other instrument's (a spread's own id included) from the symbol lookup.
CommissionRates trade_commission_rates(RateSource& rates, const InstrumentRecord& ins,
                                       const std::string& InstrumentID);

// Whether a trade takes its part of its side's close-today split (close_today_split.h): a close
// off SHFE and INE, whose flag does not tell today's lots from earlier ones.
bool splits_close(const TradeRecord& t);

// A trade charged on its own: an open at the open rates; a close on SHFE and INE by its own
// flag, close today ("3") at the close-today rates, any other at the close rates. None for a
// close that splits.
std::optional<double> own_commission(const TradeRecord& t, double VolumeMultiple,
                                     const CommissionRates& m);

}  // namespace velmora::korvane::trader::accounting
