/*
 * Splits a replayed quote across two books under one key, market fields in books.Quote and the two
 * times in moments, and joins them again on reading.
 */
#include "korvane/rules/backtest/backtest_quote.h"

namespace velmora::korvane::backtest {

std::optional<BacktestQuote> stored_quote(const ledger::Ledger& books,
                                          const QuoteMomentBook& moments,
                                          const std::string& InstrumentID) {
  const ledger::QuoteRecord* q = books.Quote.find(InstrumentID);
  if (!q) return std::nullopt;
  BacktestQuote out;
  // Copies only the base part; the times keep their defaults unless moments has an entry.
  static_cast<ledger::QuoteRecord&>(out) = *q;
  if (const QuoteMoments* m = moments.find(InstrumentID)) {
    out.datetime = m->datetime;
    out.ctp_datetime = m->ctp_datetime;
  }
  return out;
}

void store_quote(ledger::Ledger& books, QuoteMomentBook& moments, const BacktestQuote& q) {
  books.Quote.set(q.InstrumentID, static_cast<const ledger::QuoteRecord&>(q));
  moments.set(q.InstrumentID, q.moments());
}

void forget_quote(ledger::Ledger& books, QuoteMomentBook& moments,
                  const std::string& InstrumentID) {
  // Both entries go together, or old times would attach to a quote later set in books.Quote alone.
  books.Quote.erase(InstrumentID);
  moments.erase(InstrumentID);
}

}  // namespace velmora::korvane::backtest
