// The end of a replay: the rows as they stand once the last quote is booked, the report of the
// window (rules/backtest/report.h) written as backtest_result.csv into the engine's result folder,
// then the engine's calls (its quote tables reset, the end of the chart, its own figures merged
// into the printed result, the report table handed over when it does not draw), and last a line
// on the fills dated before the window. The file comes first and each engine call is guarded: a
// call that fails is logged and the rest still happen.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/gil.h"
#include "core/python_error.h"
#include "core/record_py.h"
#include "core/text.h"
#include "korvane/rules/backtest/report.h"
#include "korvane/rules/backtest/report_csv.h"
#include "korvane/rules/backtest/report_texts.h"
#include "korvane/rules/backtest/report_window.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"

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

bool TraderBackTestApi::engine_step(const char* call, const std::function<void()>& f) {
  try {
    with_gil(f);
    return true;
  } catch (const std::exception& e) {
    log(core::now_str() + " -回测引擎调用" + call + "失败:" + e.what() + "\n");
    return false;
  }
}

void TraderBackTestApi::write_report() {
  std::vector<ResultRow> rows;
  {
    std::lock_guard lk(ledger.data_lock);
    rows = result_data;
  }
  std::optional<core::DateTime> start, end;
  std::string folder;
  const bool window = engine_step("start_datetime/end_datetime/result_file", [&] {
    nb::object e = engine.get();
    start = moment(e.attr("start_datetime"), "start_datetime");
    end = moment(e.attr("end_datetime"), "end_datetime");
    folder = nb::cast<std::string>(nb::str(e.attr("result_file")));
  });
  std::optional<Report> report;
  if (window) report = build_report(rows, start, end);
  // Said last, whatever became of the report: a fill the window leaves out is never left unsaid.
  const std::string left_out = start ? left_out_text(*start, fills_before(rows, start)) : "";
  const auto say_left_out = [&] {
    if (!left_out.empty()) log(core::now_str() + left_out);
  };
  if (report) {
    try {
      write_report_csv(folder, report->datas);
    } catch (const std::exception& e) {
      log(core::now_str() + " -回测结果文件未写入:" + e.what() + "\n");
    }
  }
  engine_step("data_dfs", [&] { nb::setattr(engine.get(), "data_dfs", nb::list()); });
  engine_step("push_draw_data", [&] {
    engine.get().attr("push_draw_data")(nb::none(), nb::none(), nb::none(), nb::none());
  });
  if (!report) return say_left_out();
  linkwell::PyRef datas;
  engine_step("calculate_risk_metrics", [&] {
    nb::object table = report_frame(report->datas);
    datas = linkwell::PyRef(nb::object(table));
    nb::object metrics = engine.get().attr("calculate_risk_metrics")(table);
    // Merged as dict.update would: anything with keys().
    if (!nb::hasattr(metrics, "keys")) {
      const std::string got = "expected a mapping, got " + kernel::shown(metrics);
      PyErr_SetString(PyExc_TypeError, got.c_str());
      throw nb::python_error();
    }
    for (nb::handle key : metrics.attr("keys")()) {
      const std::string k = nb::cast<std::string>(nb::str(key));
      report->result.set(k, core::value_from_python(metrics[key], k.c_str()));
    }
  });
  core::py_print(result_text(report->result));
  const bool drawing = with_gil([&] { return draws(); });
  if (datas && !drawing)
    engine_step("finish_backtest", [&] { engine.get().attr("finish_backtest")(datas.get()); });
  with_gil([&] { datas.reset(); });
  say_left_out();
}

// Once: the chart's calls come with every fill and every new day. GIL held.
void TraderBackTestApi::log_once(std::atomic<bool>& failed, const char* what,
                                 nb::python_error& e) {
  if (failed.exchange(true)) return;
  const std::string line = core::now_str() + what + core::python_error_text(e) + "\n";
  core::GilUnlocked unlocked;
  log(line);
}

bool TraderBackTestApi::draws() {
  try {
    return nb::cast<bool>(nb::bool_(engine.get().attr("draw_line")));
  } catch (nb::python_error& e) {
    log_once(draw_line_failed_, " -回测引擎draw_line无法读取,按不画图处理:", e);
    return false;
  }
}

void TraderBackTestApi::chart(const ChartPoint& point) {
  if (!draws()) return;
  try {
    push_chart(point);
  } catch (nb::python_error& e) {
    log_once(chart_failed_, " -回测引擎调用push_draw_data失败:", e);
  }
}

}  // namespace velmora::korvane::backtest
