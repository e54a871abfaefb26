/*
 * Cuts the result rows down to the report window and draws the result figures from them.
 */
#include "korvane/rules/backtest/report.h"

#include <utility>

#include "korvane/rules/backtest/report_window.h"
#include "korvane/rules/backtest/result_mapping.h"

namespace velmora::korvane::backtest {

std::optional<Report> build_report(const std::vector<ResultRow>& rows,
                                   const std::optional<core::DateTime>& start,
                                   const std::optional<core::DateTime>& end) {
  Report report;
  report.datas = report_window(rows, start);
  // A run without a start ends here too, since report_window then gives no rows.
  if (report.datas.empty()) return std::nullopt;
  report.result = result_mapping(rows, report.datas, start, end);
  return report;
}

}  // namespace velmora::korvane::backtest
