// The result rows of a backtest: one written when the run starts (the starting funds), one per
// fill and one per new trading day, in the order they were appended. Each holds the funds as
// they stood after that fill or that quote, beside what was traded. The report of the run reads
// these columns, and only these.
//
//                   fill row                          day row
//   ctp_datetime    the signal quote's moment         the quote's time point
//   TradingDay      the order's trading day           the new trading day
//   InstrumentID    the order's instrument            the quote's instrument
//   Direction       "Buy" or "Sell"                   ""
//   CombOffsetFlag  "Open", or the closing word       ""
//   LimitPrice      the fill price                    0.0
//   VolumeTraded    the whole volume                  0
//   win             1 or -1 when closing, else none   none
//   profit          the realised profit of a close,   0.0
//                   0.0 when opening
//   Commission      the run's total, this fill's in   0.0
//   the funds       after this fill                   after this quote
//
// The starting row has no ctp_datetime and no win; it never falls in a report window.
#pragma once

#include <optional>
#include <string>

#include "core/date_time.h"
#include "core/record_macro.h"

namespace velmora::korvane::backtest {

// The columns after ctp_datetime, in the order the report table shows them.
#define VELMORA_RESULT_COLUMNS(X) \
  X(std::string, TradingDay)      \
  X(std::string, InstrumentID)    \
  X(std::string, Direction)       \
  X(std::string, CombOffsetFlag)  \
  X(double, LimitPrice)           \
  X(int, VolumeTraded)            \
  X(std::optional<int>, win)      \
  X(double, profit)               \
  X(double, PreBalance)           \
  X(double, Balance)              \
  X(double, Available)            \
  X(double, PositionProfit)       \
  X(double, float_profit)         \
  X(double, CloseProfit)          \
  X(double, CurrMargin)           \
  X(double, Commission)           \
  X(double, risk_ratio)

#define VELMORA_RESULT_ROW_FIELDS(X) \
  X(std::optional<core::DateTime>, ctp_datetime) VELMORA_RESULT_COLUMNS(X)
#define VELMORA_REPORT_ROW_FIELDS(X) X(core::DateTime, ctp_datetime) VELMORA_RESULT_COLUMNS(X)

// An entry of the run's result rows.
struct ResultRow {
  VELMORA_RECORD(ResultRow, VELMORA_RESULT_ROW_FIELDS)
};

// A row of the report table: a result row of the report window, which always has its moment.
struct ReportRow {
  VELMORA_RECORD(ReportRow, VELMORA_REPORT_ROW_FIELDS)
};

#undef VELMORA_RESULT_ROW_FIELDS
#undef VELMORA_REPORT_ROW_FIELDS
#undef VELMORA_RESULT_COLUMNS

}  // namespace velmora::korvane::backtest
