// The report window of a backtest: the result rows from the engine's start on, in time order.
#pragma once

#include <optional>
#include <vector>

#include "core/date_time.h"
#include "korvane/rules/backtest/result_row.h"

namespace velmora::korvane::backtest {

// The rows whose ctp_datetime is at or after start, ascending by ctp_datetime; rows of one
// moment keep the order they were appended in (a fill and the day row of its quote, two fills
// of one quote). The starting row, which has no moment, never passes, and without a start no
// row does.
std::vector<ReportRow> report_window(const std::vector<ResultRow>& rows,
                                     const std::optional<core::DateTime>& start);

// The closing fills of a report table: its rows with a win or a loss.
std::vector<ReportRow> close_rows(const std::vector<ReportRow>& datas);

}  // namespace velmora::korvane::backtest
