// Commission that the working orders would cost if each traded in full.
#pragma once

#include <span>
#include <string>

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// Over the alive orders (of InstrumentID, or of every instrument when it is empty; a spread's
// orders count under the spread's own id), per contract still working at P = price ×
// VolumeMultiple of the order's own instrument record:
//   opening, any exchange        P × OpenRatioByMoney + OpenRatioByVolume
//   SHFE/INE, close today ("3")  the close-today rates
//   SHFE/INE, other closes       the close rates
//   other exchanges, any close   the larger by-money and the larger by-volume rate of the two,
//                                each chosen on its own, as the flag does not decide there.
// Options take the option rates, a spread its first leg's rates, one lookup per instrument. A
// market order is valued at its instrument's quote (see OrderPricing). Orders of an instrument
// without record count 0.
double frozen_commission(std::span<const OrderRecord> book, const std::string& InstrumentID,
                         const InstrumentLookup& instruments, RateSource& rates,
                         const QuoteLookup& quotes);

}  // namespace velmora::korvane::trader::accounting
