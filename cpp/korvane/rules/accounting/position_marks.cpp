/*
 * Turns mark prices into the four profit fields of a position record. mark_position finds the
 * cached record and its marks in the books, and mark_sides does the arithmetic, changing nothing
 * but those profits.
 */
#include "korvane/rules/accounting/position_marks.h"

#include <cmath>

#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/market/spread_quote.h"

namespace velmora::korvane::trader::accounting {

// With 2 long lots, a position price of 100, an opening price of 98, a mark of 103 and a multiple
// of 10, the profits are 60 by date and 100 by trade. An empty side is set to NaN so that no
// earlier profit lingers.
void mark_sides(ledger::PositionRecord& p, double long_mark, double short_mark,
                double VolumeMultiple) {
  if (p.pos_long != 0) {
    p.position_profit_long = (long_mark - p.position_price_long) * p.pos_long * VolumeMultiple;
    p.float_profit_long = (long_mark - p.open_price_long) * p.pos_long * VolumeMultiple;
  } else {
    p.position_profit_long = p.float_profit_long = NAN;
  }
  if (p.pos_short != 0) {
    p.position_profit_short = (p.position_price_short - short_mark) * p.pos_short * VolumeMultiple;
    p.float_profit_short = (p.open_price_short - short_mark) * p.pos_short * VolumeMultiple;
  } else {
    p.position_profit_short = p.float_profit_short = NAN;
  }
}

bool mark_position(ledger::Ledger& books, const std::string& InstrumentID) {
  ledger::PositionRecord* p = books.Position.find(InstrumentID);
  const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(InstrumentID);
  if (!p || !ins) return false;
  if (InstrumentID.find('&') == std::string::npos) {
    if (const ledger::QuoteRecord* q = books.Quote.find(InstrumentID)) {
      const double mark = mark_price(*q);
      mark_sides(*p, mark, mark, ins->VolumeMultiple);
    }
    // True even without a quote: the id is held, and its earlier profits stand.
    return true;
  }
  auto [leg1, leg2] = spread_leg_ids(InstrumentID);
  const ledger::InstrumentRecord* l1 = books.ProductPropertyDict.find(leg1);
  const ledger::InstrumentRecord* l2 = books.ProductPropertyDict.find(leg2);
  if (!l1 || !l2) return true;  // a spread whose legs are unknown has no price to mark at
  // The size comes from the legs; the spread's own record only had to exist.
  const SpreadSize size = spread_size(*l1, *l2);
  if (std::optional<market::SpreadQuote> sq =
          market::spread_quote_of(books, leg1, leg2, size.leg2_scale))
    mark_sides(*p, sq->BidPrice1, sq->AskPrice1, size.VolumeMultiple);
  return true;
}

}  // namespace velmora::korvane::trader::accounting
