/*
 * Values one position at its instrument's stored quote and carries the result into the account.
 * The position is changed in the book itself, with a snapshot to put back, while the funds are
 * worked out on a copy that replaces the account only when its figures are finite. The order
 * matters: volumes roll, the position is marked, a new day's margins are set, and only then are
 * the funds summed from the positions.
 */
#include "korvane/rules/backtest/quote_marking.h"

#include <cmath>
#include <utility>

#include "korvane/rules/backtest/backtest_funds.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/backtest/side_margin.h"
#include "korvane/rules/backtest/spread_marks.h"
#include "korvane/rules/accounting/position_marks.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::backtest {

namespace {

// The position's margins at its open prices, as a new trading day holds them; a side without
// contracts keeps its figure and counts as 0.0.
void hold_margins_afresh(ledger::Ledger& books, accounting::RateSource& rates,
                         const std::string& id, ledger::PositionRecord& p) {
  // Dereferenced without a test because mark_quote has already returned for an id the dictionary
  // lacks.
  const ledger::InstrumentRecord& ins = *books.ProductPropertyDict.find(id);
  const int size = contract_size(books, id);
  double margin_long = 0.0, margin_short = 0.0;
  // The local stays 0.0 for an empty side, so with 2 long contracts and no short ones margin is
  // the long figure alone, whatever margin_short still holds.
  if (p.pos_long != 0)
    p.margin_long = margin_long =
        side_margin(ins, rates, true, p.margin_rate_long, p.pos_long, p.open_price_long, size);
  if (p.pos_short != 0)
    p.margin_short = margin_short =
        side_margin(ins, rates, false, p.margin_rate_short, p.pos_short, p.open_price_short, size);
  p.margin = margin_long + margin_short;
}

// Whether every side with contracts holds finite profits; a mark that leaves one without is
// never booked.
bool marks_finite(const ledger::PositionRecord& p) {
  // An empty side shows NaN by design and is exempt: with 3 long and 0 short, only the two long
  // profits must be finite.
  return (p.pos_long == 0 || (std::isfinite(p.position_profit_long) &&
                              std::isfinite(p.float_profit_long))) &&
         (p.pos_short == 0 ||
          (std::isfinite(p.position_profit_short) && std::isfinite(p.float_profit_short)));
}

}  // namespace

std::optional<MarkedQuote> mark_quote(ledger::Ledger& books, accounting::RateSource& rates,
                                      BacktestDays& days, const std::string& InstrumentID,
                                      const std::string& TradingDay,
                                      const core::DateTime& datetime) {
  if (!books.Position.contains(InstrumentID) || !books.ProductPropertyDict.contains(InstrumentID))
    return std::nullopt;
  roll_volumes(books.Position, days, TradingDay);
  ledger::PositionRecord& p = *books.Position.find(InstrumentID);
  // Taken after the roll, so putting it back never undoes the turn of today's volumes into earlier
  // ones.
  const ledger::PositionRecord before = p;
  if (trader::market::is_spread(InstrumentID))
    mark_spread(books, InstrumentID);
  else
    accounting::mark_position(books, InstrumentID);
  bool unbooked = !marks_finite(p);
  if (unbooked) p = before;
  ledger::AccountRecord& funds = books.AccountDict;
  ledger::AccountRecord next = funds;
  const bool new_day = days.marked != TradingDay;
  if (new_day) {
    hold_margins_afresh(books, rates, InstrumentID, p);
    // Summed over the whole position book, so it has to follow the fresh margins of this position.
    funds_fields(next).CurrMargin = positions_margin(books.Position);
  }
  sum_profits(books.Position, next);
  apply_funds_formula(next);
  if (funds_finite(next)) {
    funds = std::move(next);
  } else {
    unbooked = true;
    // This also takes back the margins just held afresh, keeping the position in step with the
    // funds that were kept.
    p = before;
  }

  MarkedQuote out;
  out.unbooked = unbooked;
  out.position = p;
  out.funds = funds;
  if (new_day) {
    // Set even when the mark was not booked, so a failed first mark still uses up the day's row.
    days.marked = TradingDay;
    out.day_row = day_row(funds, datetime, InstrumentID, TradingDay);
    out.chart = chart_point(*out.day_row);
  }
  return out;
}

}  // namespace velmora::korvane::backtest
