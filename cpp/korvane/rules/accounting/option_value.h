// One contract of an option at a given price: the premium the buyer pays and the margin the
// seller puts up.
//
// The Python operations also take a polars expression for the price and then answer an
// expression of the same kind. That form is built at the binding's edge from the same figures:
// the binding reads VolumeMultiple and the trade cost here and returns
//   price_expr * VolumeMultiple                                          (premium)
//   pl.max_horizontal([price_expr * VolumeMultiple + pl.lit(FixedMargin),
//                      pl.lit(MiniMargin)])                              (short margin)
// so a whole column is valued with one trade-cost lookup.
#pragma once

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// InputPrice × VolumeMultiple.
double option_royalty(const InstrumentRecord& option, double InputPrice);

// The larger of the premium plus FixedMargin and MiniMargin; the sum when the two are equal or
// cannot be compared (NaN). The broker's own Royalty of the trade cost is not used: the premium
// follows the price asked about, the margin parts are the cached ones.
double option_margin(const InstrumentRecord& option, double InputPrice,
                     const OptionTradeCost& cost);

}  // namespace velmora::korvane::trader::accounting
