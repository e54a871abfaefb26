// _coretest.backtest: the backtest's report over result rows given as dicts: the window and the
// figures, the engine's figures merged in, the CSV file and the console lines.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <optional>
#include <string>
#include <vector>

#include "bindings/coretest/from_dicts.h"
#include "core/record_py.h"
#include "korvane/rules/backtest/column_stats.h"
#include "korvane/rules/backtest/report.h"
#include "korvane/rules/backtest/report_csv.h"
#include "korvane/rules/backtest/report_texts.h"
#include "korvane/rules/backtest/result_mapping.h"

namespace nb = nanobind;
using namespace velmora;
using coretest::records;
using korvane::backtest::ReportRow;
using korvane::backtest::ResultRow;

namespace {

// Reads into an optional so that a window bound may be left open; name is handed to from_python
// along with the value.
std::optional<core::DateTime> moment(nb::handle h, const char* name) {
  std::optional<core::DateTime> v;
  core::from_python(h, v, name);
  return v;
}

// Keeps "no value" apart from a real zero: an empty optional gives None, while 0.0 gives the float
// 0.0. The cast to nb::object gives both arms of the conditional one type.
nb::object optional_float(const std::optional<double>& v) {
  return v ? nb::object(nb::float_(*v)) : nb::none();
}

}  // namespace

void bind_backtest_report_test(nb::module_& parent) {
  // Creates the submodule that the Bench and QuoteBench bindings later fetch by name, so this
  // function must be called before them.
  nb::module_ m = parent.def_submodule("backtest", "the backtest's report over plain rows");
  // None for an empty window, else (the report table as dicts, the ten figures as a dict).
  m.def(
      "build_report",
      [](nb::handle rows, nb::handle start, nb::handle end) -> nb::object {
        auto report = korvane::backtest::build_report(records<ResultRow>(rows),
                                                      moment(start, "start"), moment(end, "end"));
        // An empty report is answered as None before it is dereferenced below.
        if (!report) return nb::none();
        return nb::make_tuple(core::to_python(report->datas), core::to_python(report->result));
      },
      nb::arg("rows"), nb::arg("start").none(), nb::arg("end").none());
  m.def("merge_metrics", [](nb::handle result, nb::handle metrics) {
    // merge_metrics changes its first argument, so it works on a C++ copy. The caller's result
    // dict stays as it was, and the merged values come back as a new object.
    core::NamedValues merged = core::named_values_from_python(result);
    korvane::backtest::merge_metrics(merged, core::named_values_from_python(metrics));
    return core::to_python(merged);
  });
  m.def("report_csv",
        [](nb::handle datas) { return korvane::backtest::report_csv(records<ReportRow>(datas)); });
  m.def("write_report_csv", [](const std::string& folder, nb::handle datas) {
    return korvane::backtest::write_report_csv(folder, records<ReportRow>(datas));
  });
  // Bound directly and without nb::arg names, so Python must pass the arguments by position.
  m.def("progress_line", &korvane::backtest::progress_line);
  m.def("closing_line", &korvane::backtest::closing_line);
  m.def("result_text", [](nb::handle result) {
    return korvane::backtest::result_text(core::named_values_from_python(result));
  });
  // nanobind converts the whole Python list to doubles before the call, so a None among the values
  // raises TypeError instead of being skipped.
  m.def("column_mean", [](const std::vector<double>& v) {
    return optional_float(korvane::backtest::column_mean(v));
  });
  m.def("column_max", [](const std::vector<double>& v) {
    return optional_float(korvane::backtest::column_max(v));
  });
}
