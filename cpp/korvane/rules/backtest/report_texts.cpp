/*
 * Builds the console lines of a replay as strings and leaves the printing to the caller. Numbers
 * and dicts go through the core repr helpers, so that they read as Python shows them.
 */
#include "korvane/rules/backtest/report_texts.h"

#include "core/pymath.h"
#include "core/repr.h"
#include "core/text.h"

namespace velmora::korvane::backtest {

std::string progress_line(long long begun, long long total) {
  const double share = static_cast<double>(begun) / static_cast<double>(total);
  // Multiplying after rounding lets binary noise show: 29 of 50 rounds to 0.58, and 0.58 * 100
  // prints as 57.99999999999999.
  return "\r回测行情发送进度:" + core::repr_float(core::py_round(share, 4) * 100) + "%\r";
}

std::string closing_line(long long time_points, long long last_rows, double elapsed_seconds) {
  // With 100 time points and 3 rows in the last, the count is 300; 90 seconds print as 1.5.
  return "回测行情发送完毕,数据总量:" + core::repr_int(time_points * last_rows) +
         ",用时:" + core::repr_float(elapsed_seconds / 60) + "分钟\n";
}

std::string left_out_text(const core::DateTime& start, const std::vector<ReportRow>& fills) {
  // Must come before front(), which is undefined on an empty vector.
  if (fills.empty()) return "";
  const ReportRow& f = fills.front();
  const core::NamedValues first{{"ctp_datetime", core::datetime_str(f.ctp_datetime)},
                                {"TradingDay", f.TradingDay},
                                {"InstrumentID", f.InstrumentID},
                                {"Direction", f.Direction},
                                {"CombOffsetFlag", f.CombOffsetFlag},
                                {"LimitPrice", f.LimitPrice},
                                {"VolumeTraded", static_cast<long long>(f.VolumeTraded)}};
  return " -回测结果未计入开始时间" + core::datetime_str(start) + "之前的成交" +
         core::repr_int(static_cast<long long>(fills.size())) +
         "笔,第一笔:" + core::repr_value(first) + "\n";
}

std::string result_text(const core::NamedValues& result) {
  return "回测结果:\n" + core::repr_value(result) + "\n";
}

}  // namespace velmora::korvane::backtest
