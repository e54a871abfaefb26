// The stored quotes of spreads follow their legs: each quote of a leg recomputes the last price of
// every stored spread it is a leg of, once the other leg has a stored quote too.
#pragma once

#include <string>
#include <vector>

#include "korvane/trader/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

// The stored spreads that have InstrumentID as one of their two legs (exactly, not as a part of a
// leg id) and both of whose legs have stored quotes, in the order of the quote book. A spread's
// own id is the leg of none; a stored id with "&" that does not name two legs counts as no
// spread. The caller holds data_lock.
std::vector<std::string> spreads_of_leg(const ledger::QuoteBook& quotes,
                                        const std::string& InstrumentID);

// After the quote of InstrumentID was stored: sets the LastPrice of each of those spreads' stored
// quotes to its legs' spread last price and returns them, in book order. No other field of a
// spread's stored quote changes. The caller holds data_lock.
std::vector<std::string> follow_spreads(ledger::QuoteBook& quotes, const std::string& InstrumentID);

}  // namespace velmora::korvane::backtest
