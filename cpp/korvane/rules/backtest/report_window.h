// The report window of a backtest: the result rows from the engine's start on, in the order the
// replay booked them.
#pragma once

#include <optional>
#include <vector>

#include "core/date_time.h"
#include "korvane/rules/backtest/result_row.h"

namespace velmora::korvane::backtest {

// The rows whose ctp_datetime is at or after start, in the order they were appended. Each row is
// appended under data_lock with the change of the funds it shows, so that order is the order
// the funds went through: a new trading day's row before the fills on its first quote, each
// fill after the quotes marked before it. It is not their moments' order: a day row is dated by
// its quote's datetime, a fill by its signal quote's ctp_datetime, and the two clocks need not
// agree (night quotes dated by the trading day on one, by the calendar on the other). The
// starting row, which has no moment, never passes, and without a start no row does.
std::vector<ReportRow> report_window(const std::vector<ResultRow>& rows,
                                     const std::optional<core::DateTime>& start);

// The fills the window leaves out, dated before its start, in the order they were booked. A
// table whose datetime replays its quotes out of time order can date fills before a start taken
// from its first quotes; the report says how many it left out, so no fill goes missing unseen.
std::vector<ReportRow> fills_before(const std::vector<ResultRow>& rows,
                                    const std::optional<core::DateTime>& start);

// The closing fills of a report table: its rows with a win or a loss.
std::vector<ReportRow> close_rows(const std::vector<ReportRow>& datas);

}  // namespace velmora::korvane::backtest
