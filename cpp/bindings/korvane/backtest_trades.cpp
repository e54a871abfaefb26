// TraderBackTestApi: its trade-return consumer as Python reaches it, a thread body that returns
// on the stop item of `_OnRtnTradequeue` (sessions/backtest/backtest_trade_returns.h).
#include <nanobind/nanobind.h>

#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "korvane/sessions/backtest/backtest_trade_returns.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"

namespace nb = nanobind;
namespace bt = velmora::korvane::backtest;

namespace velmora::bindings {

void bind_backtest_trades(const SessionClass& c) {
  c.def_trading_function(
      "_checkOnRtnTrade",
      nb::cpp_function([](bt::TraderBackTestApi& s) { bt::check_on_rtn_trade(s); },
                       nb::call_guard<velmora::core::GilUnlocked>()));
}

}  // namespace velmora::bindings
