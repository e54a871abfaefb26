// The order and trade records of a backtest fill: every order fills whole, at once, in one trade,
// at its price. Numbered by the backtest's two counters, which every order advances by one,
// filled or refused: OrderRef n, OrderSysID "n_r", TradeID r, the trade key
// "ExchangeID_n_r_r" (n the order reference, r the request number).
#pragma once

#include <string>

#include "core/date_time.h"
#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::backtest {

namespace entry = trader::entry;
namespace ledger = trader::ledger;

// A backtest order as its request gives it, with the quote the strategy signalled it on.
struct BacktestOrder {
  entry::OrderTicket ticket;    // ExchangeID: the request's
  std::string TradingDay;       // the signal quote's trading day
  core::DateTime ctp_datetime;  // the signal quote's moment: when the order fills
};

struct OrderCounters {
  int OrderRef = 0;
  int nRequestID = 0;
};

struct OrderNumbers {
  std::string OrderRef;
  std::string OrderSysID;
  std::string TradeID;
};
// Advances both counters: every order for an instrument with a record does, filled or refused.
void count_order(OrderCounters& counters);
// The numbers of the order the counters last counted.
OrderNumbers numbers_of(const OrderCounters& counters);

// The order as filled, its key (FrontID_SessionID_OrderRef) set, its trades not yet listed.
// LimitPrice and trade_price are the fill price (a market order's: its estimate). Direction "0"
// for "Buy" and "1" for "Sell" (the checks refuse any other word); CombOffsetFlag the offset's
// code, empty for a word that has none.
ledger::OrderRecord filled_order(const BacktestOrder& order, double price,
                                 const OrderNumbers& numbers);

// The trade of the fill, dated by the signal quote's moment (TradeDate YYYYMMDD, TradeTime
// HH:MM:SS) so the trades replay in the order they filled. An offset word without a code trades
// as a close ("1").
ledger::TradeRecord fill_trade(const BacktestOrder& order, double price,
                               const OrderNumbers& numbers);

}  // namespace velmora::korvane::backtest
