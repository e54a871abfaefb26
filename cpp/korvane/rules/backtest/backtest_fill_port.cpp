/*
 * Carries one accepted order through the books in a single pass: rolled volumes, trade, position,
 * order, then the account. place() drives the sequence and book_fill() does the position part;
 * later steps read what earlier ones stored, so their order matters. Both dereference the
 * instrument lookup without a null check, so the caller must have found the record first, as
 * enter_order does.
 */
#include "korvane/rules/backtest/backtest_fill_port.h"

#include <utility>

#include "korvane/rules/backtest/backtest_funds.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/backtest/fill_booking.h"
#include "korvane/rules/backtest/fill_commission.h"
#include "korvane/rules/backtest/side_margin.h"

namespace velmora::korvane::backtest {

namespace {

// Books the fill into the order's position record; the funds take a close's realised profit,
// and the order its outcome.
void book_fill(ledger::Ledger& books, accounting::RateSource& rates, const entry::OrderTicket& t,
               double price, Fill& fill) {
  ledger::OrderOutcome& outcome = fill.order.outcome.emplace();
  const std::string& id = t.InstrumentID;
  const ledger::InstrumentRecord& ins = *books.ProductPropertyDict.find(id);
  const int size = contract_size(books, id);
  ledger::PositionRecord& p = position_of(books, rates, id);
  const bool buy = t.is_buy();
  if (t.Offset == "Open") {
    // Stays empty for an option: book_open then gets no ratio, and side_margin receives 0.0 in its
    // place.
    std::optional<double> ratio;
    if (!ins.is_option()) {
      const ledger::MarginRates m = rates.margin(id);
      ratio = buy ? m.LongMarginRatioByMoney : m.ShortMarginRatioByMoney;
    }
    const double margin = side_margin(ins, rates, buy, ratio.value_or(0.0), t.Volume, price, size);
    book_open(p, buy, t.Volume, price, margin, ratio);
  } else {
    const Closed c = book_close(p, buy, t.Volume, price, size, close_draw(p.ExchangeID, t.Offset));
    funds_fields(books.AccountDict).CloseProfit += c.profit;
    outcome.win = c.win;
    outcome.profit = c.profit;
  }
  fill.position = p;
}

}  // namespace

entry::PortAnswer BacktestFillPort::place(const entry::OrderTicket& t, double price) {
  const OrderNumbers numbers = numbers_of(counters_);
  const ledger::InstrumentRecord& ins = *books_.ProductPropertyDict.find(t.InstrumentID);
  roll_volumes(books_.Position, days_, order_.TradingDay);
  Fill& f = fill.emplace();
  f.trade = fill_trade(order_, price, numbers);
  f.order = filled_order(order_, price, numbers);
  f.order.trades_list.emplace().push_back(f.trade);
  const ledger::TradeRecord& stored = books_.TradeDict.set(f.trade.trade_id, f.trade);
  book_fill(books_, rates_, t, price, f);
  // Stored only now because book_fill sets the order's outcome; an earlier store would lack the
  // win and profit.
  books_.OrderDict.set(f.order.order_id, f.order);

  ledger::AccountRecord& funds = books_.AccountDict;
  ctp::CThostFtdcTradingAccountField& c = funds_fields(funds);
  // Summed after book_fill so that the new margin counts, and before apply_funds_formula, which
  // divides CurrMargin by Balance.
  c.CurrMargin = positions_margin(books_.Position);
  // The trade is already in TradeDict here, so the book passed in includes this fill.
  f.commission = fill_commission(books_.TradeDict, stored, ins, rates_);
  c.Commission += f.commission;
  sum_profits(books_.Position, funds);
  apply_funds_formula(funds);
  f.funds = funds;
  f.row = fill_row(funds, f.order, {order_.ctp_datetime, t.Direction, t.Offset});
  f.chart = chart_point(f.row);
  return {f.order.order_id, f.order, {}};
}

}  // namespace velmora::korvane::backtest
