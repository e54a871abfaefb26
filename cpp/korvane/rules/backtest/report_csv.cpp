/*
 * Renders the report rows as CSV text in memory, then replaces the file with the finished text.
 */
#include "korvane/rules/backtest/report_csv.h"

#include "core/record.h"
#include "core/record_csv.h"
#include "core/replace_file.h"

namespace velmora::korvane::backtest {

std::string report_csv(const std::vector<ReportRow>& datas) {
  std::string out;
  // Empty before the first field and a comma afterwards, so 18 columns get 17 commas and no
  // trailing one.
  const char* sep = "";
  // Names come from a default row, so the header is written even for an empty table.
  core::for_each_field(ReportRow{}, [&](const char* name, const auto&) {
    out += sep;
    core::csv::append_field(out, std::string_view(name));
    sep = ",";
  });
  out += '\n';
  for (const ReportRow& r : datas) {
    sep = "";
    core::for_each_field(r, [&](const char*, const auto& v) {
      out += sep;
      core::csv::append_field(out, v);  // a missing win as an empty field
      sep = ",";
    });
    out += '\n';
  }
  return out;
}

std::string write_report_csv(const std::string& folder, const std::vector<ReportRow>& datas) {
  const std::string path = folder + "/" + kReportFileName;
  core::replace_file(path, report_csv(datas));
  return path;
}

}  // namespace velmora::korvane::backtest
