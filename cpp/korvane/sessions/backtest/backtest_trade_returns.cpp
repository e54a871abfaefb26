/*
 * Hands the session's trade-return loop a desk built for this one run, together with the
 * backtest's fixed booking rules.
 */
#include "korvane/sessions/backtest/backtest_trade_returns.h"

#include "korvane/sessions/backtest/trade_desk.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"

namespace velmora::korvane::backtest {

void check_on_rtn_trade(TraderBackTestApi& s) {
  BacktestTradeDesk desk(s);
  s.serve_trade_returns(desk, kBacktestReturnRules);
}

}  // namespace velmora::korvane::backtest
