// The report at the end of a replay: the rows as they stand once the last quote is booked, the
// report of the window (rules/report.h) with the engine's own figures merged in, written as
// backtest_result.csv into the engine's result folder, printed, and handed to the engine when it
// does not draw.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/record_py.h"
#include "korvane/backtest/rules/report.h"
#include "korvane/backtest/rules/report_csv.h"
#include "korvane/backtest/rules/report_texts.h"
#include "korvane/backtest/trader_backtest_api.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

std::optional<core::DateTime> moment(nb::handle v, const char* name) {
  if (v.is_none()) return std::nullopt;
  core::DateTime d;
  core::from_python(v, d, name);
  return d;
}

// The report table as the engine gets it: all 18 columns, their types inferred from every row (a
// win that only the later rows have is still a column of whole numbers). GIL held.
nb::object report_frame(const std::vector<ReportRow>& datas) {
  nb::list rows;
  for (const ReportRow& r : datas) rows.append(core::to_dict(r));
  return nb::module_::import_("polars").attr("DataFrame")(
      rows, nb::arg("infer_schema_length") = nb::none());
}

}  // namespace

void TraderBackTestApi::write_report() {
  std::vector<ResultRow> rows;
  {
    std::lock_guard lk(ledger.data_lock);
    rows = result_data;
  }
  std::optional<core::DateTime> start, end;
  with_gil([&] {
    nb::object e = engine.get();
    start = moment(e.attr("start_datetime"), "start_datetime");
    end = moment(e.attr("end_datetime"), "end_datetime");
  });
  std::optional<Report> report = build_report(rows, start, end);
  if (!report) return;
  linkwell::PyRef datas;
  std::string folder;
  with_gil([&] {
    nb::object e = engine.get();
    nb::object table = report_frame(report->datas);
    nb::object metrics = e.attr("calculate_risk_metrics")(table);
    for (nb::handle key : metrics) {
      const std::string k = nb::cast<std::string>(nb::str(key));
      report->result.set(k, core::value_from_python(metrics[key], k.c_str()));
    }
    folder = nb::cast<std::string>(nb::str(e.attr("result_file")));
    datas = linkwell::PyRef(std::move(table));
  });
  write_report_csv(folder, report->datas);
  core::py_print(result_text(report->result));
  with_gil([&] {
    nb::object e = engine.get();
    if (!nb::cast<bool>(nb::bool_(e.attr("draw_line")))) e.attr("finish_backtest")(datas.get());
    datas.reset();
  });
}

}  // namespace velmora::korvane::backtest
