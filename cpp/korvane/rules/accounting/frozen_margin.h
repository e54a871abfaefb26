// Margin held back by working opening orders, and the margin the positions use.
#pragma once

#include <span>
#include <string>

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// What the alive opening orders (of InstrumentID, or of every instrument when it is empty; a
// spread's orders count under the spread's own id) hold back if they traded in full: per
// contract still working,
//   future   price × VolumeMultiple × margin ratio of the order's side + per-contract margin;
//            ratio by money, or the instrument's own ratio when that rate is NaN
//   spread   the same at the larger of the legs' prices, with the first leg's VolumeMultiple
//            and the largest rates of the spread's combination details (the first leg's margin
//            rates when it has none)
//   option   bought: the premium; sold: the short-option margin.
// A leg is priced at its quote (see quote_price); a leg without a quote gives way to the other,
// and a spread with neither counts at the per-contract rates only. A market order is valued at
// its instrument's quote (see OrderPricing). Orders of an instrument without record, or of a
// spread whose first leg has none, count 0.
// Rates are looked up once per instrument: a future's margin (a spread without details: its
// first leg's), an option's trade cost only when it has a sold order.
//
// A live session answers a leg's quote from its quote book when it holds the spread's own quote,
// and else by snapshot queries; that choice is the lookup's.
double frozen_margin(std::span<const OrderRecord> book, const std::string& InstrumentID,
                     std::span<const CombineDetailRecord> comb_details,
                     const InstrumentLookup& instruments, RateSource& rates,
                     const QuoteLookup& quotes);

// The margin in use: the sum of UseMargin over the broker's position rows.
double pos_margin(std::span<const ledger::BrokerPositionRecord> positions);

}  // namespace velmora::korvane::trader::accounting
