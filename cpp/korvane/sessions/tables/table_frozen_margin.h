// The margin the working opening orders hold back, from a table of copies of those orders (the
// session's `get_frozen_margin2`): the table form of accounting/frozen_margin.h. The alive
// opening orders are taken from the order book as the order lookup copies them, and each
// instrument's orders are priced at their own LimitPrice with one polars expression, long and
// short orders both in full:
//   future (any id, a spread's included, that is no option)
//            VolumeTotal × (LimitPrice × VolumeMultiple × ratio + per-lot ratio) of the order's
//            side: the by-money margin rates, or, when the long by-money rate is NaN, the
//            instrument's own LongMarginRatio and ShortMarginRatio for both sides
//   option   bought: VolumeTotal × the premium (LimitPrice × VolumeMultiple); sold: VolumeTotal
//            × the larger of premium + FixedMargin and MiniMargin of the option's trade cost.
// An order without a price of its own (NaN: a market order) holds no margin of a future or a
// bought option; a sold one holds MiniMargin.
#pragma once

#include <string>

#include "core/export.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::tables {

// The orders of InstrumentID, every instrument when it is empty. 0.0 without such orders,
// asking no rate; an instrument without record holds nothing. Rates are asked once per
// instrument: a future's margin rates; an option's trade cost only when it has a sold order,
// at the price of its first sold order that has one (0 when none has), so that a query to the
// front always carries one number. Not rounded. GIL held; it is let go while data_lock is taken
// and a rate asked.
VELMORA_API double get_frozen_margin2(const ledger::Ledger& books, accounting::RateSource& rates,
                                      const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::tables
