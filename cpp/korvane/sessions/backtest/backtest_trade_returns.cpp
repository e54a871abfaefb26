#include "korvane/sessions/backtest/backtest_trade_returns.h"

#include "korvane/sessions/backtest/trade_desk.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/return_loop.h"
#include "korvane/kernel/trade_return_loop.h"

namespace velmora::korvane::backtest {

void check_on_rtn_trade(TraderBackTestApi& s) {
  BacktestTradeDesk desk(s);
  kernel::TradeConsumer trades(s.ledger, desk, kBacktestReturnRules);
  kernel::serve_returns({s.is_login, [&s] { return s.closing(); }, *s.OnRtnTradequeue,
                       [&trades](kernel::Item& item) { trades.handle(item); },
                       [&trades] { return trades.retry(); }});
}

}  // namespace velmora::korvane::backtest
