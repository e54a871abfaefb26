/*
 * Brings a position and the account up to date after a quote. The position is marked first, then
 * the profits are summed over all positions, and the funds formula comes last because it works on
 * those sums. days.marked remembers the trading day already handled; the first marked quote of
 * another day also renews margins and yields the day row and chart point.
 */
#include "korvane/backtest/rules/quote_marking.h"

#include "korvane/backtest/rules/backtest_funds.h"
#include "korvane/backtest/rules/backtest_position.h"
#include "korvane/backtest/rules/side_margin.h"
#include "korvane/trader/accounting/position_marks.h"

namespace velmora::korvane::backtest {

namespace {

// The position's margins at its open prices, as a new trading day holds them; a side without
// contracts keeps its figure and counts as 0.0.
void hold_margins_afresh(ledger::Ledger& books, accounting::RateSource& rates,
                         const std::string& id, ledger::PositionRecord& p) {
  // Dereferenced without a test: mark_quote has already returned if the instrument has no record.
  const ledger::InstrumentRecord& ins = *books.ProductPropertyDict.find(id);
  const int size = contract_size(books, id);
  double margin_long = 0.0, margin_short = 0.0;
  // With 2 long and 0 short contracts, p.margin becomes the long margin alone, while
  // p.margin_short keeps its earlier figure.
  if (p.pos_long != 0)
    p.margin_long = margin_long =
        side_margin(ins, rates, true, p.margin_rate_long, p.pos_long, p.open_price_long, size);
  if (p.pos_short != 0)
    p.margin_short = margin_short =
        side_margin(ins, rates, false, p.margin_rate_short, p.pos_short, p.open_price_short, size);
  p.margin = margin_long + margin_short;
}

}  // namespace

std::optional<MarkedQuote> mark_quote(ledger::Ledger& books, accounting::RateSource& rates,
                                      BacktestDays& days, const std::string& InstrumentID,
                                      const std::string& TradingDay,
                                      const core::DateTime& datetime) {
  // Nothing has changed at this point, days.marked included, so a quote for an instrument without
  // a position leaves the new day's work to a later quote.
  if (!books.Position.contains(InstrumentID) || !books.ProductPropertyDict.contains(InstrumentID))
    return std::nullopt;
  roll_volumes(books.Position, days, TradingDay);
  // No price is passed in, only the id, so the quote must be stored in the books before this call,
  // as take_quote does.
  accounting::mark_position(books, InstrumentID, accounting::SpreadLegs::plain);
  ledger::PositionRecord& p = *books.Position.find(InstrumentID);
  ledger::AccountRecord& funds = books.AccountDict;
  // One mark serves all instruments, so this holds once per change of trading day, for the first
  // instrument that gets past the check above.
  const bool new_day = days.marked != TradingDay;
  if (new_day) {
    hold_margins_afresh(books, rates, InstrumentID, p);
    // Summed after this position's margins are renewed, so the account total includes them.
    funds_fields(funds).CurrMargin = positions_margin(books.Position);
  }
  sum_profits(books.Position, funds);
  apply_funds_formula(funds);

  MarkedQuote out;
  out.position = p;
  out.funds = funds;
  if (new_day) {
    // Set only after the sums have gone through: an exception before this leaves the day unmarked.
    days.marked = TradingDay;
    out.day_row = day_row(funds, datetime, InstrumentID, TradingDay);
    out.chart = chart_point(*out.day_row);
  }
  return out;
}

}  // namespace velmora::korvane::backtest
