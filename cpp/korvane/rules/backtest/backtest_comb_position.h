// A listed combination of a backtest valued as one virtual position, as the live trader values a
// listed spread from its legs' details. A backtest's detail books stay empty, so the record is
// flat: nothing held, prices and profits NaN, margins 0, with the combination's own exchange,
// class and strike, its rates (an option class: its own option rates; any other: leg one's
// symbol rates) and the frozen close volumes. A backtest classes a combination as its record
// says, "CALL", "PUT" or "FUTURE", never "COMB".
#pragma once

#include <string>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

// Whether the instrument book lists InstrumentID as a combination (ProductClass "3"). The caller
// holds data_lock.
bool is_listed_combination(const ledger::Ledger& books, const std::string& InstrumentID);

// A fresh record on every call; no book changes. Throws std::invalid_argument for an id whose
// text after its last blank does not split at "&" into two legs, accounting::UnknownInstrument
// for a combination or leg the instrument book does not hold.
ledger::PositionRecord comb_position(const ledger::Ledger& books, accounting::RateSource& rates,
                                     const std::string& InstrumentID, bool best_price);

}  // namespace velmora::korvane::backtest
