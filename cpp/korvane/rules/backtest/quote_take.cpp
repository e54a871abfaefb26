#include "korvane/rules/backtest/quote_take.h"

#include <cmath>
#include <utility>

#include "korvane/rules/backtest/quote_enrichment.h"
#include "korvane/rules/backtest/quote_filter.h"

namespace velmora::korvane::backtest {

namespace {

// A spread made anew from its leg's quote is shown at that quote's moment, not at its own last
// row's: a fill signalled on it is dated by the replay's time, never earlier.
void date_by(BacktestQuote& spread, const BacktestQuote& leg) {
  spread.datetime = leg.datetime;
  spread.ctp_datetime = leg.ctp_datetime;
  spread.TradingDay = leg.TradingDay;
  spread.ActionDay = leg.ActionDay;
  spread.UpdateTime = leg.UpdateTime;
  spread.UpdateMillisec = leg.UpdateMillisec;
}

}  // namespace

QuoteTaken take_quote(ledger::Ledger& books, QuoteMomentBook& moments,
                      accounting::RateSource& rates, BacktestDays& days, BacktestQuote q,
                      const trader::market::LocalStamp& now,
                      trader::market::SpreadsByLeg& spreads) {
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
  // A recorded quote without a last price stays without one: it is shown as it is, never
  // marked or filled at.
  if (!std::isfinite(q.LastPrice)) t.flags.push_back("回测行情最新价缺失,不以此价计价:" + id);
  enrich_quote(q, m, books.Quote, now);
  spreads.sync(books.Quote);
  store_quote(books, moments, q);
  t.fate = QuoteTaken::Fate::stored;
  const std::vector<std::string> followed = spreads.follow(books.Quote, id);
  t.marked = mark_quote(books, rates, days, id, q.TradingDay, q.datetime);
  if (t.marked && t.marked->unbooked)
    t.flags.push_back("回测行情无法计价,持仓和资金保留上次的数值:" + id);

  // Only the copies are dated so: the stored spread keeps its own row's moments, against which
  // its next row is judged a repeat; dated by a leg, a row of that moment would be dropped
  // unmarked.
  for (const std::string& spread : followed) {
    t.spreads.push_back(*stored_quote(books, moments, spread));
    date_by(t.spreads.back(), q);
  }
  t.quote = std::move(q);
  return t;
}

}  // namespace velmora::korvane::backtest
