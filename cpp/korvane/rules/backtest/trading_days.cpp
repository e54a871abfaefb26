#include "korvane/rules/backtest/trading_days.h"

namespace velmora::korvane::backtest {

void roll_volumes(ledger::PositionBook& positions, BacktestDays& days,
                  const std::string& TradingDay) {
  // Trading days are written YYYYMMDD, so their text order is their calendar order.
  if (days.volumes && TradingDay <= *days.volumes) return;
  if (days.volumes) {
    for (auto& [id, p] : positions) {
      p.pos_long_his += p.pos_long_today;
      p.pos_long_today = 0;
      p.pos_short_his += p.pos_short_today;
      p.pos_short_today = 0;
    }
  }
  days.volumes = TradingDay;
}

}  // namespace velmora::korvane::backtest
