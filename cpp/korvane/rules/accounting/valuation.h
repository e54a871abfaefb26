// Valuation of the open position details at the latest prices.
#pragma once

#include <string>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::accounting {

// The price a position detail is valued at: its instrument's last price when
// the quote book holds one within its limits, else the detail's settlement
// price.
double detail_price(const ledger::PositionDetailRecord& d, const ledger::QuoteBook& quotes);

// The floating profit of the open details (lots above 0, a future's counted
// as its position counts them: TimeFirstVolume on DCE and GFEX): each marked at
// its instrument's last price when the quote book holds one within its
// limits, else at the detail's settlement price. It also sets the two profit
// keys of every detail that is not an option (an option keeps its own): by
// trade against the opening price, by date against the opening price for
// lots opened on TradingDay and the last settlement price for earlier ones.
// A detail of an instrument the instrument book does not know has no
// contract size and counts for nothing. The caller holds data_lock.
double value_details(ledger::DetailBook& details, const ledger::InstrumentBook& instruments,
                     const ledger::QuoteBook& quotes, const std::string& TradingDay);

}  // namespace velmora::korvane::trader::accounting
