// One position record computed afresh over a ledger (the session's `_get_position`): its terms
// through the rate source (a live session's may ask the front), taken before data_lock, never
// while holding it; then the frozen close volumes, and the sums over the books and quotes under
// data_lock. Nothing is cached here.
#pragma once

#include <string>

#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/ledger/position_record.h"

namespace velmora::korvane::trader::accounting {

// The terms of a position (its kind, contract size and rates) with the instrument records copied
// from the books; a spread id is valued as c says. Throws as compute_position does; never call
// it holding data_lock.
PositionTerms position_terms_of(const ledger::Ledger& books, RateSource& rates,
                                const QuoteLookup& quotes, const std::string& InstrumentID,
                                SpreadClass c = SpreadClass::Comb);

// Throws UnknownInstrument for an id (or spread leg) the instrument book does not hold and
// std::invalid_argument for a malformed spread id, before any rate lookup. The quotes serve the
// terms only: the sums read the quote book.
ledger::PositionRecord compute_position(const ledger::Ledger& books, RateSource& rates,
                                        const QuoteLookup& quotes, const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::accounting
