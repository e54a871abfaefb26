// The commission of a backtest's filled trades, as the live trader charges the same trades of its
// trade book (accounting/trade_commission.h): all of them, those of one instrument, or those of
// one instrument that carry a TradeID. A TradeID only narrows an instrument's trades: asked
// without an instrument, it selects nothing.
#pragma once

#include <string>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

// Rounded to 2 decimals (half to even); 0.0 for nothing selected. Copies the trades under
// data_lock and prices them without it. Throws accounting::UnknownInstrument for a selected
// trade whose instrument has no record.
double trade_commission(const ledger::Ledger& books, accounting::RateSource& rates,
                        const std::string& InstrumentID, const std::string& TradeID);

}  // namespace velmora::korvane::backtest
