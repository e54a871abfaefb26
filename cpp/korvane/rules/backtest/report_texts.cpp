#include "korvane/rules/backtest/report_texts.h"

#include "core/pymath.h"
#include "core/repr.h"
#include "core/text.h"

namespace velmora::korvane::backtest {

std::string progress_line(long long begun, long long total) {
  const double share = static_cast<double>(begun) / static_cast<double>(total);
  return "\r回测行情发送进度:" + core::repr_float(core::py_round(share, 4) * 100) + "%\r";
}

std::string closing_line(long long time_points, long long last_rows, double elapsed_seconds) {
  return "回测行情发送完毕,数据总量:" + core::repr_int(time_points * last_rows) +
         ",用时:" + core::repr_float(elapsed_seconds / 60) + "分钟\n";
}

std::string result_text(const core::NamedValues& result) {
  return "回测结果:\n" + core::repr_value(result) + "\n";
}

}  // namespace velmora::korvane::backtest
