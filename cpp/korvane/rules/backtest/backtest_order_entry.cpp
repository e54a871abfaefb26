#include "korvane/rules/backtest/backtest_order_entry.h"

#include <utility>

#include "korvane/rules/backtest/backtest_funds.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/backtest/fill_booking.h"
#include "korvane/rules/backtest/fill_commission.h"
#include "korvane/rules/backtest/order_checks.h"
#include "korvane/rules/backtest/side_margin.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/entry/order_limits.h"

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
    std::optional<double> ratio;
    if (!ins.is_option()) {
      const ledger::MarginRates m = rates.margin(id);
      ratio = buy ? m.LongMarginRatioByMoney : m.ShortMarginRatioByMoney;
    }
    const double margin = side_margin(ins, rates, buy, ratio.value_or(0.0), t.Volume, price, size);
    book_open(p, buy, t.Volume, price, margin, ratio);
  } else {
    const CloseDraw draw = accounting::flags_close_today(p.ExchangeID) && t.Offset != "CloseToday"
                               ? CloseDraw::earlier_first
                               : CloseDraw::today_first;
    const Closed c = book_close(p, buy, t.Volume, price, size, draw);
    funds_fields(books.AccountDict).CloseProfit += c.profit;
    outcome.win = c.win;
    outcome.profit = c.profit;
  }
  fill.position = p;
}

}  // namespace

OrderOutcome insert_order(ledger::Ledger& books, accounting::RateSource& rates,
                          OrderCounters& counters, BacktestDays& days, const BacktestOrder& order,
                          const accounting::QuoteLookup& quotes) {
  const entry::OrderTicket& t = order.ticket;
  const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(t.InstrumentID);
  if (!ins) return entry::unknown_instrument(t.InstrumentID);
  const OrderNumbers numbers = next_numbers(counters);
  OrderPrice priced = order_price(books, t, quotes);
  if (priced.refusal) return std::move(*priced.refusal);
  const double price = priced.price;
  if (entry::Verdict refused = check_order(books, rates, t, price)) return std::move(*refused);

  roll_volumes(books.Position, days, order.TradingDay);
  Fill fill;
  fill.trade = fill_trade(order, price, numbers);
  fill.order = filled_order(order, price, numbers);
  fill.order.trades_list.emplace().push_back(fill.trade);
  const ledger::TradeRecord& stored = books.TradeDict.set(fill.trade.trade_id, fill.trade);
  book_fill(books, rates, t, price, fill);
  books.OrderDict.set(fill.order.order_id, fill.order);

  ledger::AccountRecord& funds = books.AccountDict;
  ctp::CThostFtdcTradingAccountField& c = funds_fields(funds);
  c.CurrMargin = positions_margin(books.Position);
  fill.commission = fill_commission(books.TradeDict, stored, *ins, rates);
  c.Commission += fill.commission;
  sum_profits(books.Position, funds);
  apply_funds_formula(funds);
  fill.funds = funds;
  fill.row = fill_row(funds, fill.order, {order.ctp_datetime, t.Direction, t.Offset});
  fill.chart = chart_point(fill.row);
  return fill;
}

}  // namespace velmora::korvane::backtest
