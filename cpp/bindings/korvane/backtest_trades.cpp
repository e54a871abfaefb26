// TraderBackTestApi: its trade-return consumer as Python reaches it, a thread body that returns
// on the stop item of `_OnRtnTradequeue` (backtest/trade_return_consumer.h).
#include <nanobind/nanobind.h>

#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "korvane/backtest/trade_return_consumer.h"
#include "korvane/backtest/trader_backtest_api.h"

namespace nb = nanobind;
namespace bt = velmora::korvane::backtest;

namespace velmora::bindings {

void bind_backtest_trades(const SessionClass& c) {
  c.def_function("_checkOnRtnTrade", "(self)", nullptr,
                 nb::cpp_function([](bt::TraderBackTestApi& s) { bt::check_on_rtn_trade(s); },
                                  nb::call_guard<velmora::core::GilUnlocked>()));
}

}  // namespace velmora::bindings
