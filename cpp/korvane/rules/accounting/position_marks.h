// Marking a position to market: the profits of each side at a mark price, against the side's
// position price (profit by date) and its opening price (profit by trade). The computation of a
// position marks it once; the quote thread marks the cached record again at each quote.
#pragma once

#include <string>

#include "korvane/rules/accounting/marking.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::accounting {

// The four profit keys: a side with lots at its mark, (mark - price) x lots x VolumeMultiple for
// the long side and (price - mark) x lots x VolumeMultiple for the short side; a side without
// lots has none (NaN).
void mark_sides(ledger::PositionRecord& p, double long_mark, double short_mark,
                double VolumeMultiple);

// Marks the cached position of InstrumentID to the latest quotes of the quote book: an
// instrument at its mark price, a spread's long side at the spread's bid and its short side at
// its ask (left as it is while a leg has no quote), in leg one's contract size. False, and
// nothing is changed, when the cache or the instrument book does not hold the id. The caller
// holds data_lock.
bool mark_position(ledger::Ledger& books, const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::accounting
