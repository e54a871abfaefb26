#include "korvane/rules/backtest/report_window.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/record.h"

namespace velmora::korvane::backtest {

namespace {

// The report row of a result row that has its moment. Both records are made from one list of
// columns, so their tables pair up entry by entry; only the moment differs in type.
ReportRow report_row(const ResultRow& r) {
  static_assert(core::field_count<ResultRow>() == core::field_count<ReportRow>());
  ReportRow out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&](const auto& from, const auto& to) {
          if constexpr (std::is_same_v<typename std::decay_t<decltype(from)>::value_type,
                                       typename std::decay_t<decltype(to)>::value_type>) {
            out.*(to.member) = r.*(from.member);
          } else {
            out.*(to.member) = *(r.*(from.member));
          }
        }(core::get<I>(ResultRow::fields), core::get<I>(ReportRow::fields)),
        ...);
  }
  (std::make_index_sequence<core::field_count<ResultRow>()>{});
  return out;
}

}  // namespace

std::vector<ReportRow> report_window(const std::vector<ResultRow>& rows,
                                     const std::optional<core::DateTime>& start) {
  std::vector<ReportRow> out;
  if (!start) return out;
  for (const ResultRow& r : rows)
    if (r.ctp_datetime && *r.ctp_datetime >= *start) out.push_back(report_row(r));
  return out;
}

std::vector<ReportRow> fills_before(const std::vector<ResultRow>& rows,
                                    const std::optional<core::DateTime>& start) {
  std::vector<ReportRow> out;
  if (!start) return out;
  // Fills only: a day row (no Direction) stands for no trade.
  for (const ResultRow& r : rows)
    if (r.ctp_datetime && *r.ctp_datetime < *start && !r.Direction.empty())
      out.push_back(report_row(r));
  return out;
}

std::vector<ReportRow> close_rows(const std::vector<ReportRow>& datas) {
  std::vector<ReportRow> out;
  std::copy_if(datas.begin(), datas.end(), std::back_inserter(out),
               [](const ReportRow& r) { return r.win.has_value(); });
  return out;
}

}  // namespace velmora::korvane::backtest
