// Which replayed quotes the backtest drops before any work: those of instruments the user
// unsubscribed, and those that repeat the stored quote of their instrument.
#pragma once

#include <string>

#include "korvane/rules/backtest/backtest_quote.h"

namespace velmora::korvane::backtest {

// True when q repeats the stored quote: the same time point, last price and volume, and the same
// price and volume on each of the five ask and bid levels. Values compare exactly, and NaN equals
// nothing, so a quote with a NaN among them (an empty level, say) is never a repeat. No stored
// quote, or one without moments, is never repeated.
bool unchanged(const BacktestQuote& q, const ledger::QuoteRecord& stored,
               const QuoteMoments* stored_moments);

// True when the quote of InstrumentID is dropped: the instrument is unsubscribed, or q repeats its
// stored quote. The caller holds data_lock.
bool dropped(const ledger::Ledger& books, const QuoteMomentBook& moments, const BacktestQuote& q);

}  // namespace velmora::korvane::backtest
