// Test access to the native CSV writer of the book files: the text it makes
// for sample records, the file it writes, a writer that rewrites one file in
// a loop (for a test that kills it half-way), the clean-up of what a killed
// writer leaves, and the writer's time against the polars round trip.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <chrono>
#include <string>
#include <vector>

#include "bindings/coretest/from_dicts.h"
#include "bindings/coretest/sample.h"
#include "core/record_csv.h"
#include "core/record_py.h"
#include "core/replace_file.h"
#include "ctp/records/instruments.h"
#include "korvane/rules/ledger/book_files.h"

namespace nb = nanobind;
using namespace velmora;
using coretest::records;
using coretest::Sample;

namespace {

// n samples with awkward text; every record of rewrite k carries k.
std::vector<Sample> rewrite_rows(int n) {
  std::vector<Sample> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Sample& s = rows[static_cast<std::size_t>(i)];
    s.InstrumentID = "合约,\"" + std::to_string(i) + "\"\n";
    s.OrderRef = i;
    s.LimitPrice = i * 0.1;
  }
  return rows;
}

template <class F>
double seconds_of(int repeats, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void bind_csv_test(nb::module_& m) {
  m.def("sample_to_csv", [](nb::handle dicts) { return core::to_csv(records<Sample>(dicts)); });
  m.def("csv_text_field", [](nb::bytes text) {
    std::string out;
    core::csv::append_field(out, std::string_view(text.c_str(), text.size()));
    return nb::bytes(out.data(), out.size());
  });
  m.def("sample_write_csv", [](const std::string& path, nb::handle dicts) {
    std::vector<Sample> rows = records<Sample>(dicts);
    nb::gil_scoped_release unlocked;
    korvane::trader::ledger::write_csv(path, rows);
  });
  // Rewrites path `loops` times with n records; each rewrite sets Volume to its number.
  m.def("sample_csv_rewrites", [](const std::string& path, int n, long long loops) {
    nb::gil_scoped_release unlocked;
    std::vector<Sample> rows = rewrite_rows(n);
    for (long long k = 0; k < loops; ++k) {
      for (Sample& s : rows) s.Volume = static_cast<int>(k);
      korvane::trader::ledger::write_csv(path, rows);
    }
  });
  m.def(
      "remove_stale_replacements",
      [](const std::string& folder, const std::string& file) {
        core::remove_stale_replacements(folder, file);
      },
      nb::arg("folder"), nb::arg("file") = "");
  // Seconds for `repeats` rounds of the instrument records, each way: the text alone, then the
  // file at path (native: text, temporary, rename; polars: the round trip that wrote the book
  // files before, straight over the file).
  m.def("bench_instrument_csv", [](nb::handle dicts, const std::string& path, int repeats) {
    auto rows = records<ctp::CThostFtdcInstrumentField>(dicts);
    nb::str target(path.data(), path.size());
    nb::dict out;
    out["polars text"] = seconds_of(repeats, [&] {
      core::to_frame(rows).attr("write_csv")(nb::none(), nb::arg("null_value") = "");
    });
    out["polars file"] = seconds_of(repeats, [&] {
      core::to_frame(rows).attr("write_csv")(target, nb::arg("null_value") = "");
    });
    double text, file;
    {
      nb::gil_scoped_release unlocked;
      text = seconds_of(repeats, [&] { (void)core::to_csv(rows); });
      file = seconds_of(repeats, [&] { korvane::trader::ledger::write_csv(path, rows); });
    }
    out["native text"] = text;
    out["native file"] = file;
    return out;
  });
}
