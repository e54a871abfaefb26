// The commission the working orders would cost if each traded in full, from the order table
// (the session's `get_frozen_commission2`): the table form of accounting/frozen_commission.h.
// Every alive order ("1", "3", "a") is charged for its VolumeTotal at its LimitPrice with its own
// instrument's multiplier and rates (a spread's with its own id's):
//   opening, any exchange        the open rates
//   SHFE/INE, close today ("3")  the close-today rates
//   SHFE/INE, other closes       the close rates
//   other exchanges, any close   the larger by-money and the larger by-volume rate of the two,
//                                each chosen on its own (equal rates give the close-today one).
// An order without a price of its own (NaN: a market order) is charged nothing.
#pragma once

#include <string>

#include "core/export.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::tables {

// The orders of InstrumentID, every instrument when it is empty. 0.0 while the table has no
// rows or no such order is alive, asking no rate; an instrument without record is charged
// nothing. The plain sum, not rounded. The table is copied under data_lock, the rates asked
// after letting it go. GIL held; it is let go while data_lock is taken and a rate asked.
VELMORA_API double get_frozen_commission2(const ledger::Ledger& books,
                                          accounting::RateSource& rates,
                                          const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::tables
