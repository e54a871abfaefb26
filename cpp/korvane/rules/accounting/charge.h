// The one money formula of fees and margins: n contracts at price P cost
// n × (P × VolumeMultiple × by-money rate + by-volume rate), formed in that order, so every rule
// that prices contracts gives the same figure to the last bit.
#pragma once

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// A by-money rate (fraction of the traded value) and a by-volume rate (money per contract).
struct RatePair {
  double by_money = 0.0;
  double by_volume = 0.0;
};

double charge(double volume, double price, double volume_multiple, RatePair rates);

RatePair open_rates(const CommissionRates& m);
RatePair close_rates(const CommissionRates& m);
RatePair close_today_rates(const CommissionRates& m);

// a when a > b, else b: NaN in a gives b, NaN in b gives b.
double larger(double a, double b);

}  // namespace velmora::korvane::trader::accounting
