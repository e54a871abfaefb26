// The replay: walks the engine's recorded quotes time point by time point and, within a time
// point, instrument by instrument, and hands each quote to the quote thread in step with the
// strategy (replay_gate.h). Once the data is exhausted and the last quote's effects are booked,
// it writes the report and makes the engine's end calls (report_step.cpp), and then tells the
// strategy that the backtest is over, so that a strategy that ends there finds the report
// written. A backtest ended before that (its quote thread stopped: end_backtest) stops before
// its next quote and ends the same way, with what was booked so far.
#include <nanobind/nanobind.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/text.h"
#include "core/record_py.h"
#include "korvane/sessions/backtest/quote_items.h"
#include "korvane/sessions/backtest/replay_gate.h"
#include "korvane/rules/backtest/report_texts.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

// A row of a time point: its quote, or none where the instrument has no quote then. A row
// without the key InstrumentID raises KeyError; a null price stays missing (quote_of_row).
std::optional<BacktestQuote> read_row(nb::handle row) {
  nb::object id = row[nb::str("InstrumentID")];
  if (id.is_none() || (nb::isinstance<nb::str>(id) && nb::len(id) == 0)) return std::nullopt;
  return quote_of_row(row);
}

// The next row of every entry, or none when the shortest entry is exhausted. GIL held.
std::optional<std::vector<std::optional<BacktestQuote>>> next_time_point(
    const std::vector<linkwell::PyRef>& entries) {
  if (entries.empty()) return std::nullopt;
  std::vector<std::optional<BacktestQuote>> rows;
  rows.reserve(entries.size());
  for (const linkwell::PyRef& it : entries) {
    PyObject* r = PyIter_Next(it.ptr());
    if (!r) {
      if (PyErr_Occurred()) throw nb::python_error();
      return std::nullopt;
    }
    rows.push_back(read_row(nb::steal(r)));
  }
  return rows;
}

}  // namespace

void TraderBackTestApi::backtest_quote() {
  const std::stop_token stop = replay_stop.get_token();
  long long total = 0;
  std::vector<linkwell::PyRef> entries;
  with_gil([&] {
    total = nb::cast<long long>(engine.get().attr("union_time").attr("height"));
    for (nb::handle entry : quote_dfs.get()) entries.emplace_back(nb::iter(entry));
  });
  ReplayGate gate(*this);
  const auto start = std::chrono::steady_clock::now();
  long long begun = 0;
  std::size_t last_rows = 0;
  for (;;) {
    std::optional<std::vector<std::optional<BacktestQuote>>> rows;
    with_gil([&] { rows = next_time_point(entries); });
    if (!rows) break;
    ++begun;
    last_rows = rows->size();
    for (std::optional<BacktestQuote>& row : *rows) {
      if (!gate.wait(stop) || quote_thread_gone()) return replay_stopped(entries);
      if (!row) continue;
      std::unique_lock lk(ledger.data_lock);
      replay_time = row->datetime;
      lk.unlock();
      put_quote(std::move(*row));
    }
    core::py_write(progress_line(begun, total));
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  core::py_write(closing_line(total, static_cast<long long>(last_rows), elapsed));
  with_gil([&] { entries.clear(); });
  // The last quote's fills and marking are booked before the report reads the rows.
  if (!gate.wait(stop)) return replay_stopped(entries);
  finish_replay();
}

void TraderBackTestApi::replay_stopped(std::vector<linkwell::PyRef>& entries) {
  with_gil([&] { entries.clear(); });
  if (closing() || !end_asked_) return;
  // The quote thread booked every quote it took before it returned.
  log(core::now_str() + " -回测行情线程已结束,回放停止\n");
  finish_replay();
}

void TraderBackTestApi::finish_replay() {
  write_report();
  end_marker_to_strategy();
}

void TraderBackTestApi::put_quote(BacktestQuote q) {
  if (native_quote_put_) {
    native_quote_put_->put_native(std::make_shared<const QuoteItem>(std::move(q)));
    return;
  }
  with_gil([&] { quote_queue.get().attr("put")(core::to_dict(q)); });
}

void TraderBackTestApi::put_end_marker() {
  if (native_quote_put_) {
    native_quote_put_->put_native(std::make_shared<const EndMarkerItem>());
    return;
  }
  with_gil([&] { quote_queue.get().attr("put")(EndMarkerItem().to_python()); });
}

}  // namespace velmora::korvane::backtest
