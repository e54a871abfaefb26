// backtest_result.csv: the report table as CSV, byte for byte as polars' write_csv writes the
// frame of the same rows with its default settings (core/record_csv.h): a header of the 18
// columns, one line per row, a missing win as an empty field.
#pragma once

#include <string>
#include <vector>

#include "korvane/rules/backtest/result_row.h"

namespace velmora::korvane::backtest {

inline constexpr const char* kReportFileName = "backtest_result.csv";

std::string report_csv(const std::vector<ReportRow>& datas);

// Replaces folder/backtest_result.csv with the table and returns its path. The folder is not
// made here: a missing one throws std::runtime_error naming the file, for the caller to report.
std::string write_report_csv(const std::string& folder, const std::vector<ReportRow>& datas);

}  // namespace velmora::korvane::backtest
