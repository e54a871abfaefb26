/*
 * Handles the backtest's trade returns: the shared return loop feeds each queued item to a
 * consumer that applies the backtest's return rules.
 */
#include "korvane/backtest/trade_return_consumer.h"

#include "korvane/backtest/trade_desk.h"
#include "korvane/backtest/trader_backtest_api.h"
#include "korvane/desk/return_loop.h"
#include "korvane/desk/trade_return_consumer.h"

namespace velmora::korvane::backtest {

void check_on_rtn_trade(TraderBackTestApi& s) {
  BacktestTradeDesk desk(s);
  desk::TradeConsumer trades(s.ledger, desk, kBacktestReturnRules);
  // Blocks until the stop item comes, so the lambdas may hold the locals by reference.
  desk::serve_returns({s.is_login, [&s] { return s.closing(); }, *s.OnRtnTradequeue,
                       [&trades](desk::Item& item) { trades.handle(item); },
                       [&trades] { return trades.retry(); }});
}

}  // namespace velmora::korvane::backtest
