/*
 * Prices contracts from a pair of rates, and picks that pair from a commission record by the kind
 * of trade.
 */
#include "korvane/rules/accounting/charge.h"

namespace velmora::korvane::trader::accounting {

double charge(double volume, double price, double volume_multiple, RatePair rates) {
  // 2 contracts at 100, multiplier 10, rates 0.001 and 3: 2 × (1 + 3) = 8.
  return volume * (price * volume_multiple * rates.by_money + rates.by_volume);
}

RatePair open_rates(const CommissionRates& m) { return {m.OpenRatioByMoney, m.OpenRatioByVolume}; }

RatePair close_rates(const CommissionRates& m) {
  return {m.CloseRatioByMoney, m.CloseRatioByVolume};
}

RatePair close_today_rates(const CommissionRates& m) {
  return {m.CloseTodayRatioByMoney, m.CloseTodayRatioByVolume};
}

double larger(double a, double b) { return a > b ? a : b; }

}  // namespace velmora::korvane::trader::accounting
