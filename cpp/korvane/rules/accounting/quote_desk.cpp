#include "korvane/rules/accounting/quote_desk.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "korvane/rules/market/completion.h"
#include "korvane/rules/market/tick_filter.h"

namespace velmora::korvane::trader::accounting {

using ledger::QuoteRecord;

QuoteDesk::Taken QuoteDesk::take(ledger::Ledger& books, QuoteRecord&& q, std::time_t now) {
  Taken t;
  const std::string id = q.InstrumentID;
  const std::vector<std::string>& unsub = books.UnsubQuote;
  if (std::find(unsub.begin(), unsub.end(), id) != unsub.end()) return t;
  const QuoteRecord* before = books.Quote.find(id);
  if (before && market::unchanged(q, *before)) return t;

  const market::Measure m = market::measure_of(id, books.ProductPropertyDict);
  if (!m.ok()) {
    t.fate = Fate::skipped;
    t.problem = m.problem;
    return t;
  }
  stamp_.set(now);
  static const std::string no_day;
  const std::string& TradingDay = books.TradingDay ? *books.TradingDay : no_day;
  market::complete_tick(q, m, books.Quote, TradingDay, stamp_);

  spreads_.sync(books.Quote);
  t.fate = Fate::stored;
  // A quote the book holds is replaced where it is: the stored record is found once.
  QuoteRecord* stored = books.Quote.find(id);
  if (stored) {
    *stored = std::move(q);
  } else {
    stored = &books.Quote.set(id, std::move(q));
  }

  // The stored spreads this instrument is a leg of follow its last price.
  t.spreads = spreads_.follow(books.Quote, id);
  t.stored = stored;
  t.marked =
      accounting::mark_to_quote(books, funds_, *t.stored, m.sizing->VolumeMultiple, TradingDay);
  t.unvalued = funds_.take_unvalued();
  return t;
}

}  // namespace velmora::korvane::trader::accounting
