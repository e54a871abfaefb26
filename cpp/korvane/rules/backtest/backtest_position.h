// The backtest's position records: one per instrument or combination, built flat the first time
// it is asked for, and from then on changed in place by the fills and the marking. A combination
// takes leg one's class and leg one's symbol rates, never "COMB".
#pragma once

#include <string>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

// The record InstrumentID starts with: nothing held, its class, strike and rates (an option's
// priced at its latest quote, else at its strike), not stored. Throws
// accounting::UnknownInstrument for an id (or a combination's leg) without an instrument record,
// std::invalid_argument for a combination id that does not split into two legs. The caller holds
// data_lock.
ledger::PositionRecord flat_position(const ledger::Ledger& books, accounting::RateSource& rates,
                                     const std::string& InstrumentID);

// The stored record of InstrumentID, built (flat_position) and stored first when the book has
// none. The caller holds data_lock, and the reference is good until the next record is added to
// the book. Throws as flat_position does; nothing is stored then.
ledger::PositionRecord& position_of(ledger::Ledger& books, accounting::RateSource& rates,
                                    const std::string& InstrumentID);

// The contract size a position's prices, profits and margins are counted in: the instrument's
// own, a combination's leg one's (leg two's when leg one has none), as its marking counts it.
// Throws accounting::UnknownInstrument as position_of does.
int contract_size(const ledger::Ledger& books, const std::string& InstrumentID);

}  // namespace velmora::korvane::backtest
