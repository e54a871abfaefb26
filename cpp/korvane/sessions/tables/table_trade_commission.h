// The commission charged on filled trades, from the trade table (the session's
// `get_trade_commission2`): the table form of accounting/trade_commission.h, with the same
// rules. Opens at the open rates on every exchange; closes on SHFE and INE by their own flag
// (close today "3" at the close-today rates, any other at the close rates); closes elsewhere by
// the close-today split of table_close_split.h, run for the long and the short side over every
// trade of the instrument in the table that is off SHFE and INE, whatever was selected. Not
// rounded (the dictionary form rounds its total to 2 decimals).
#pragma once

#include <string>

#include "core/export.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::tables {

// The trades of InstrumentID (all when empty) whose TradeID is the given one (all when empty),
// both compared exactly. 0.0 while the table has no rows or nothing is selected, asking no rate.
// An instrument without instrument record is charged nothing. The table is copied once, under
// data_lock; the rates are asked after letting it go. GIL held; it is let go while data_lock
// is taken and while a rate is asked.
VELMORA_API double get_trade_commission2(const ledger::Ledger& books, accounting::RateSource& rates,
                                         const std::string& InstrumentID,
                                         const std::string& TradeID);

}  // namespace velmora::korvane::trader::tables
