// The figures of a backtest's result: funds at the start and the end, profit, commission, the
// yearly rate of return, the share of winning closes, the ratio of mean win to mean loss, the
// mean risk ratio and the counts of opening and closing fills.
#pragma once

#include <optional>
#include <vector>

#include "core/date_time.h"
#include "core/named_values.h"
#include "korvane/rules/backtest/result_row.h"

namespace velmora::korvane::backtest {

// The ten figures, in the order the result shows them. rows: all result rows of the run, in
// the order they were appended (the funds at the start and the end come from its first and last
// row, whatever their moment); datas: the report table (report_window). The yearly rate counts
// the whole days from start to end; a window under one day, a zero starting balance or a missing
// start or end make it what the float division gives (inf, -inf or NaN). A mean over no value is
// none. Throws std::invalid_argument when rows is empty: a run always has its starting row.
core::NamedValues result_mapping(const std::vector<ResultRow>& rows,
                                 const std::vector<ReportRow>& datas,
                                 const std::optional<core::DateTime>& start,
                                 const std::optional<core::DateTime>& end);

// Adds the engine's own figures in the engine's order; one named like a figure already there
// takes its value and keeps its place.
void merge_metrics(core::NamedValues& result, const core::NamedValues& metrics);

}  // namespace velmora::korvane::backtest
