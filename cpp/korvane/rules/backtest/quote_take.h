// One replayed quote through the backtest's books, everything the quote thread does with it
// besides pushing: the quote's trading day becomes the session's; a quote of an unsubscribed
// instrument or one that repeats its stored quote is dropped; any other is enriched and stored,
// the stored spreads it is a leg of follow its last price, and a marked quote marks its position
// and the funds (with a day row and a chart point on a new trading day). The caller holds
// data_lock across the call, so no fill lands between the marking and the funds, then pushes
// what the outcome holds: the position and the funds, then the quote, then the spreads.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/backtest/backtest_quote.h"
#include "korvane/rules/backtest/quote_marking.h"
#include "korvane/rules/backtest/trading_days.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/market/calendar.h"
#include "korvane/rules/market/spreads_by_leg.h"

namespace velmora::korvane::backtest {

// What became of a quote, copied for the caller to push and append.
struct QuoteTaken {
  enum class Fate {
    dropped,  // unsubscribed, or a repeat of the stored quote: nothing else changed
    skipped,  // cannot be measured (no instrument record, a malformed spread id): not stored
    stored,
  };
  Fate fate = Fate::dropped;
  std::string problem;  // skipped: why
  // stored: the quote as stored, to deliver; then the stored spreads that followed it, in the
  // order of the quote book, each as just recomputed and dated by the quote (its datetime,
  // ctp_datetime, TradingDay, ActionDay, UpdateTime and UpdateMillisec); the stored spread keeps
  // its own row's.
  std::optional<BacktestQuote> quote;
  std::vector<BacktestQuote> spreads;
  // stored and marked: the position, the funds, and a new trading day's row and chart point.
  std::optional<MarkedQuote> marked;
  // stored: what of the recorded data could not be used, for the log; the same text for each
  // quote of an instrument with the same fault, so a caller can tell it once.
  std::vector<std::string> flags;
};

// now: the local time that fills an empty UpdateTime; the caller keeps one stamp, and one index
// of the stored spreads by their legs, for its thread.
QuoteTaken take_quote(ledger::Ledger& books, QuoteMomentBook& moments,
                      accounting::RateSource& rates, BacktestDays& days, BacktestQuote q,
                      const trader::market::LocalStamp& now, trader::market::SpreadsByLeg& spreads);

}  // namespace velmora::korvane::backtest
