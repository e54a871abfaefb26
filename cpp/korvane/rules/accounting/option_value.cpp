/*
 * Computes per-contract option money from its arguments alone; the margin builds on the premium
 * function, so both follow one price.
 */
#include "korvane/rules/accounting/option_value.h"

namespace velmora::korvane::trader::accounting {

double option_royalty(const InstrumentRecord& option, double InputPrice) {
  return InputPrice * option.VolumeMultiple;
}

double option_margin(const InstrumentRecord& option, double InputPrice,
                     const OptionTradeCost& cost) {
  double sum = option_royalty(option, InputPrice) + cost.FixedMargin;
  // Price 50, multiple 10 and FixedMargin 300 sum to 800; a MiniMargin of 1000 then wins.
  return cost.MiniMargin > sum ? cost.MiniMargin : sum;
}

}  // namespace velmora::korvane::trader::accounting
