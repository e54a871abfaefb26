#include "korvane/backtest/rules/quote_take.h"

#include <utility>

#include "korvane/backtest/rules/quote_enrichment.h"
#include "korvane/backtest/rules/quote_filter.h"
#include "korvane/backtest/rules/spread_upkeep.h"

namespace velmora::korvane::backtest {

QuoteTaken take_quote(ledger::Ledger& books, QuoteMomentBook& moments,
                      accounting::RateSource& rates, BacktestDays& days, BacktestQuote q,
                      const trader::market::LocalStamp& now) {
  QuoteTaken t;
  // Every quote dates the session, the dropped ones too.
  books.TradingDay = q.TradingDay;
  if (dropped(books, moments, q)) return t;

  const std::string id = q.InstrumentID;
  const market::Measure m = market::measure_of(id, books.ProductPropertyDict);
  if (!m.ok()) {
    // Ending the quote thread here would leave the replay waiting for ever on its channel.
    t.fate = QuoteTaken::Fate::skipped;
    t.problem = m.problem;
    return t;
  }
  enrich_quote(q, m, books.Quote, now);
  store_quote(books, moments, q);
  t.fate = QuoteTaken::Fate::stored;
  const std::vector<std::string> spreads = follow_spreads(books.Quote, id);
  t.marked = mark_quote(books, rates, days, id, q.TradingDay, q.datetime);

  t.quote = std::move(q);
  for (const std::string& spread : spreads)
    t.spreads.push_back(*stored_quote(books, moments, spread));
  return t;
}

}  // namespace velmora::korvane::backtest
