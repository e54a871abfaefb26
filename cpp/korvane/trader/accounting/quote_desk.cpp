/*
 * Takes one incoming quote into the quote book and carries its effects onward. Quotes of
 * unsubscribed instruments and unchanged quotes are dropped, and those that cannot be measured are
 * skipped with the problem noted. The rest are completed, stored, passed on to the spreads they
 * are a leg of, and used to mark the books. An index from leg to spreads spares a search of the
 * whole book on each quote.
 */
#include "korvane/trader/accounting/quote_desk.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "korvane/trader/market/completion.h"
#include "korvane/trader/market/spread.h"
#include "korvane/trader/market/tick_filter.h"

namespace velmora::korvane::trader::accounting {

using ledger::QuoteRecord;

void QuoteDesk::add_spread(const std::string& InstrumentID) {
  std::optional<std::pair<std::string, std::string>> legs = market::spread_legs(InstrumentID);
  if (!legs) return;
  spreads_by_leg_[legs->first].push_back(InstrumentID);
  // A spread with the same leg twice is listed once, or it would be repriced and reported twice.
  if (legs->second != legs->first) spreads_by_leg_[legs->second].push_back(InstrumentID);
}

void QuoteDesk::index_spreads(const ledger::QuoteBook& quotes) {
  spreads_by_leg_.clear();
  for (const auto& [id, q] : quotes)
    if (market::is_spread(id)) add_spread(id);
  indexed_quotes_ = quotes.size();
}

QuoteDesk::Taken QuoteDesk::take(ledger::Ledger& books, QuoteRecord&& q, std::time_t now) {
  Taken t;
  // Copied because q is moved into the book below while the id is still needed.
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
  // Runs before the store, while the book still holds the instrument's previous quote.
  market::complete_tick(q, m, books.Quote, TradingDay, stamp_);

  // A size other than the one last indexed means entries came or went outside this method.
  if (books.Quote.size() != indexed_quotes_) index_spreads(books.Quote);
  t.fate = Fate::stored;
  // A quote the book holds is replaced where it is: the stored record is found once.
  QuoteRecord* stored = books.Quote.find(id);
  if (stored) {
    *stored = std::move(q);
  } else {
    stored = &books.Quote.set(id, std::move(q));
    if (m.legs) add_spread(id);
    indexed_quotes_ = books.Quote.size();
  }

  // The stored spreads this instrument is a leg of follow its last price.
  if (!m.legs) {
    auto it = spreads_by_leg_.find(id);
    if (it != spreads_by_leg_.end()) {
      for (const std::string& spread : it->second) {
        QuoteRecord* s = books.Quote.find(spread);
        if (!s) continue;
        std::optional<double> last =
            market::spread_last_price(*market::spread_legs(spread), books.Quote);
        // Without a price from the legs the spread keeps its old LastPrice and is not reported.
        if (!last) continue;
        s->LastPrice = *last;
        t.spreads.push_back(spread);
      }
    }
  }
  t.stored = stored;
  t.marked =
      accounting::mark_to_quote(books, funds_, *t.stored, m.sizing->VolumeMultiple, TradingDay);
  t.unvalued = funds_.take_unvalued();
  return t;
}

}  // namespace velmora::korvane::trader::accounting
