// The report of a backtest, built once the replay has sent its last quote: the report table of
// the window and the result figures drawn from it.
#pragma once

#include <optional>
#include <vector>

#include "core/date_time.h"
#include "core/named_values.h"
#include "korvane/rules/backtest/result_row.h"

namespace velmora::korvane::backtest {

struct Report {
  std::vector<ReportRow> datas;  // the report window (report_window.h)
  core::NamedValues result;      // the ten figures (result_mapping.h), before the engine's own
};

// The report of the run's result rows, or none when no row falls in the window: such a run
// reports nothing (no file, no result line, no engine call).
std::optional<Report> build_report(const std::vector<ResultRow>& rows,
                                   const std::optional<core::DateTime>& start,
                                   const std::optional<core::DateTime>& end);

}  // namespace velmora::korvane::backtest
