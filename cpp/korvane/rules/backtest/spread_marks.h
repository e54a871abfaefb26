// How a backtest marks a spread's position: at the spread's own quote, the plain differences of
// its legs' prices as it shows and fills them (never leg two's price taken into leg one's
// contract size), in leg one's contract size.
//
// The long side is marked at the spread's bid (leg one's bid less leg two's ask) and the short
// side at its ask (leg one's ask less leg two's bid) while those are usable: each leg's price
// above 0 and within that leg's day limits. A recorded table without bid and ask columns leaves
// them 0.0, which is no price; a side whose level is not usable is marked as a plain future is,
// at leg one's mark price less leg two's (each leg's last price within its day's limits, else
// its previous settlement price).
#pragma once

#include <string>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

struct SpreadMarks {
  double long_mark = 0.0;
  double short_mark = 0.0;
};

// The marks of a spread from its legs' quotes.
SpreadMarks spread_marks(const ctp::CThostFtdcDepthMarketDataField& leg1,
                         const ctp::CThostFtdcDepthMarketDataField& leg2);

// Marks the position record of the spread InstrumentID at the latest quotes of its legs in the
// quote book; left as it is while either leg has no quote or no instrument record. False, and
// nothing changed, when the book holds no position record of it. Throws std::invalid_argument
// for an id that does not split into two legs. The caller holds data_lock.
bool mark_spread(ledger::Ledger& books, const std::string& InstrumentID);

}  // namespace velmora::korvane::backtest
