#include "korvane/rules/backtest/side_margin.h"

#include <cmath>

#include "korvane/rules/accounting/option_value.h"

namespace velmora::korvane::backtest {

double side_margin(const ledger::InstrumentRecord& ins, accounting::RateSource& rates,
                   bool long_side, double ratio, int lots, double price, int VolumeMultiple) {
  // A spread may trade at a negative price; what it holds is counted on the price's size.
  if (!ins.is_option()) return ratio * lots * std::abs(price) * VolumeMultiple;
  if (long_side) return lots * accounting::option_royalty(ins, price);
  return lots *
         accounting::option_margin(ins, price, rates.option_trade_cost(ins.InstrumentID, price));
}

}  // namespace velmora::korvane::backtest
