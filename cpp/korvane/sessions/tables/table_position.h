// The position record of one instrument from the position-detail table (the session's
// `_get_position2`): every id, a spread's included, valued as an instrument of its own (its own
// record's kind and rates), its rows of the table totalled with polars (table_sides.h), both
// sides marked at the quote's last price as it stands, without a quote at the first row's last
// settlement price, in contracts of the instrument record's VolumeMultiple. It keeps nothing and
// writes no book or table.
#pragma once

#include <string>

#include "core/export.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/sessions/tables/table_position_record.h"

namespace velmora::korvane::trader::tables {

// The rates are asked first, without data_lock; then the table, the trading day and the quote
// are read in one holding of data_lock, and the table is totalled after letting it go. Throws
// accounting::UnknownInstrument, before any rate lookup, for an id the instrument book does not
// hold; NoTradingDay when the table has rows and the session no trading day. GIL held; let go
// while the rates are asked and data_lock is taken.
VELMORA_API TablePositionRecord position_from_table(const ledger::Ledger& books,
                                                    accounting::RateSource& rates,
                                                    const accounting::QuoteLookup& quotes,
                                                    const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::tables
