#include "korvane/rules/backtest/result_mapping.h"

#include <cmath>
#include <stdexcept>

#include "core/value.h"
#include "korvane/rules/backtest/column_stats.h"
#include "korvane/rules/backtest/report_window.h"

namespace velmora::korvane::backtest {

namespace {

core::Value optional_value(const std::optional<double>& v) {
  return v ? core::Value(*v) : core::Value();
}

// The values of one float column of the rows the filter keeps.
template <class Keep>
std::vector<double> column(const std::vector<ReportRow>& rows, double ReportRow::*member,
                           Keep&& keep) {
  std::vector<double> out;
  for (const ReportRow& r : rows)
    if (keep(r)) out.push_back(r.*member);
  return out;
}

std::vector<double> column(const std::vector<ReportRow>& rows, double ReportRow::*member) {
  return column(rows, member, [](const ReportRow&) { return true; });
}

// Mean win over mean loss, negated, so that it reads as a positive ratio. No win counts as a
// mean win of 0.0; no loss, or a mean loss of 0, leaves no ratio.
double win_loss_ratio(const std::vector<ReportRow>& closes) {
  const auto wins =
      column(closes, &ReportRow::profit, [](const ReportRow& r) { return r.win == 1; });
  const auto losses =
      column(closes, &ReportRow::profit, [](const ReportRow& r) { return r.win == -1; });
  std::optional<double> W = column_mean(wins);
  const std::optional<double> L = column_mean(losses);
  if (!W || *W == 0) W = 0.0;
  if (!L || *L == 0) return std::nan("");
  return -(*W / *L);
}

core::Value win_share(const std::vector<ReportRow>& closes) {
  if (closes.empty()) return 0LL;
  long long won = 0;
  for (const ReportRow& r : closes)
    if (r.win == 1) ++won;
  return static_cast<double>(won) / static_cast<double>(closes.size());
}

// Whole days of the window, as a float divisor: NaN without a start or an end.
double window_days(const std::optional<core::DateTime>& start,
                   const std::optional<core::DateTime>& end) {
  if (!start || !end) return std::nan("");
  return static_cast<double>(core::diff_days(*end, *start));
}

}  // namespace

core::NamedValues result_mapping(const std::vector<ResultRow>& rows,
                                 const std::vector<ReportRow>& datas,
                                 const std::optional<core::DateTime>& start,
                                 const std::optional<core::DateTime>& end) {
  if (rows.empty()) throw std::invalid_argument("a backtest result needs its starting row");
  const double first = rows.front().PreBalance;
  const double last = rows.back().Balance;
  const std::vector<ReportRow> closes = close_rows(datas);
  long long opens = 0, closings = 0;
  for (const ReportRow& r : datas) {
    if (r.CombOffsetFlag == "Open") {
      ++opens;
    } else if (!r.CombOffsetFlag.empty()) {
      // A day row has no offset: it closes nothing.
      ++closings;
    }
  }
  const double days = window_days(start, end);
  return core::NamedValues{
      {"期初权益", first},
      {"期末权益", last},
      {"利润总额", last - first},
      {"手续费总额", optional_value(column_max(column(datas, &ReportRow::Commission)))},
      {"平均年化收益率", (last - first) / first * 365 / days},
      {"胜率", win_share(closes)},
      {"盈亏比", win_loss_ratio(closes)},
      {"风险度均值", optional_value(column_mean(column(datas, &ReportRow::risk_ratio)))},
      {"开仓次数", opens},
      {"平仓次数", closings},
  };
}

void merge_metrics(core::NamedValues& result, const core::NamedValues& metrics) {
  for (const auto& [key, value] : metrics) result.set(key, value);
}

}  // namespace velmora::korvane::backtest
