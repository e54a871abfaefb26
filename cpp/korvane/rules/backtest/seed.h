// The books a backtest starts from, seeded from its engine: the instrument records in the
// engine's order, a flat position record for each, and the starting funds. The caller holds
// data_lock.
#pragma once

#include <vector>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

// Each record under its own InstrumentID, in the order given; a later record of the same id
// replaces the earlier one in its place. The instrument table is built from the book.
void seed_instruments(ledger::Ledger& books, const std::vector<ledger::InstrumentRecord>& records);

// A flat position record for every instrument record, in the instrument book's order. Asks the
// rates, which answer at once: an option without rates in its record is seeded with zeros. The
// detail table is built from the detail book, which a backtest never fills: a table with the
// detail columns and no rows, so that table operations over it find what they select on.
void seed_positions(ledger::Ledger& books, accounting::RateSource& rates);

// The starting funds (backtest_funds.h).
void seed_funds(ledger::Ledger& books, double balance);

}  // namespace velmora::korvane::backtest
