// One instrument's rows of the position-detail table marked to a price with polars expressions:
// the two profit columns recomputed, the rows put back after the other instruments' rows, and
// the sums of the two columns over the whole table written into the funds record as
// PositionProfit and float_profit. A live session and a backtest revalue their own ledger's table
// this way; they differ only in how the timing line reads.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

// How the line that reports the call's duration is printed: the live session prints one tuple of
// the label, the seconds, the instrument literal and the two sums; a backtest prints the same
// values side by side, separated by blanks.
enum class TimingLine { Tuple, Spaced };

// Marks the rows of quote["InstrumentID"] at LastPrice in contracts of VolumeMultiple. Where
// vol_gt0_expr holds, a row profits by trade against its OpenPrice and by date against its
// OpenPrice where is_today_expr holds, else its LastSettlementPrice, gaining upwards where
// buy_long holds and downwards elsewhere; other rows get 0 in both. The three conditions are
// anything polars' when takes. Everything runs in one holding of data_lock; any error (a missing
// InstrumentID, a table without the columns used, as before its first rebuild, a stacking whose
// column types differ) reaches the caller with the table and the funds as they were, and no
// line is printed. GIL held; it is let go while data_lock is taken.
VELMORA_API void calculate_positiondetail(ledger::Ledger& books, nb::handle quote,
                                          nb::handle VolumeMultiple, nb::handle LastPrice,
                                          nb::handle vol_gt0_expr, nb::handle is_today_expr,
                                          nb::handle buy_long, TimingLine line);

}  // namespace velmora::korvane::trader::tables
