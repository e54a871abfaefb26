/*
 * Marks a spread's two sides from its legs' quotes. mark_spread finds the position and both
 * quotes, spread_marks picks a price for each side, and mark_sides applies them to the record.
 */
#include "korvane/rules/backtest/spread_marks.h"

#include <cmath>

#include "korvane/rules/accounting/marking.h"
#include "korvane/rules/accounting/position_marks.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/market/spread_quote.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;

namespace {

// A spread level marks when it is a number (both legs' prices within their limits, as the spread
// quote gives it) and neither leg's price is a missing one.
double level_or(double level, double leg1_price, double leg2_price, double otherwise) {
  // A finite level is not enough: a missing bid of 0.0 less an ask of 3500.0 gives -3500.0. The
  // legs are tested, not the level, since a real spread can be negative.
  return std::isfinite(level) && leg1_price > 0.0 && leg2_price > 0.0 ? level : otherwise;
}

}  // namespace

SpreadMarks spread_marks(const ctp::CThostFtdcDepthMarketDataField& leg1,
                         const ctp::CThostFtdcDepthMarketDataField& leg2) {
  const trader::market::SpreadQuote quote = trader::market::spread_quote(leg1, leg2);
  const double plain = accounting::mark_price(leg1) - accounting::mark_price(leg2);
  // Each side falls back on its own: with only leg one's bid missing, the long side takes plain
  // while the short side can keep the spread's ask.
  return {level_or(quote.BidPrice1, leg1.BidPrice1, leg2.AskPrice1, plain),
          level_or(quote.AskPrice1, leg1.AskPrice1, leg2.BidPrice1, plain)};
}

bool mark_spread(ledger::Ledger& books, const std::string& InstrumentID) {
  ledger::PositionRecord* p = books.Position.find(InstrumentID);
  // Comes before the id is split, so an unsplittable id without a position returns false instead
  // of throwing.
  if (!p) return false;
  const auto [leg1, leg2] = accounting::spread_leg_ids(InstrumentID);
  const ledger::QuoteRecord* q1 = books.Quote.find(leg1);
  const ledger::QuoteRecord* q2 = books.Quote.find(leg2);
  if (!q1 || !q2 || !books.ProductPropertyDict.contains(leg1) ||
      !books.ProductPropertyDict.contains(leg2))
    return true;
  const SpreadMarks m = spread_marks(*q1, *q2);
  accounting::mark_sides(*p, m.long_mark, m.short_mark, contract_size(books, InstrumentID));
  return true;
}

}  // namespace velmora::korvane::backtest
