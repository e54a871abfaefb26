#include "korvane/backtest/rules/report_csv.h"

#include <optional>

#include "core/record.h"
#include "core/record_csv.h"
#include "core/replace_file.h"

namespace velmora::korvane::backtest {

namespace {

// The table layer of the core leaves optional values out of its columns; win is a column of
// this table, a whole number or empty.
template <class T>
void append_cell(std::string& out, const T& v) {
  core::csv::append_field(out, v);
}

template <class T>
void append_cell(std::string& out, const std::optional<T>& v) {
  if (v) core::csv::append_field(out, *v);
}

}  // namespace

std::string report_csv(const std::vector<ReportRow>& datas) {
  std::string out;
  const char* sep = "";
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
      append_cell(out, v);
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
