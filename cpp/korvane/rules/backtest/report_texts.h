// The console lines of a backtest's replay and report, as the interpreter prints them.
#pragma once

#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/named_values.h"
#include "korvane/rules/backtest/result_row.h"

namespace velmora::korvane::backtest {

// After each time point: "\r回测行情发送进度:<percent>%\r", the share of time points begun
// rounded to four decimals (half to even on the exact double) times 100, as repr prints the
// float: 1 of 3 is 33.33, 29 of 50 is 57.99999999999999, 50 of 50 is 100.0.
std::string progress_line(long long begun, long long total);

// After the last time point: the data count (time points times the rows of the last one) and
// the minutes elapsed, "回测行情发送完毕,数据总量:<n>,用时:<minutes>分钟\n".
std::string closing_line(long long time_points, long long last_rows, double elapsed_seconds);

// "回测结果:" on its own line, then the result as a dict prints: {'期初权益': 500.0, ...}.
std::string result_text(const core::NamedValues& result);

// After the report, when it left out fills dated before its start (none: ""): their count and the
// first one booked, " -回测结果未计入开始时间<start>之前的成交<n>笔,第一笔:{'ctp_datetime': ...,
// 'VolumeTraded': 1}\n", its moment, trading day, instrument, side, offset, price and volume.
std::string left_out_text(const core::DateTime& start, const std::vector<ReportRow>& fills);

}  // namespace velmora::korvane::backtest
