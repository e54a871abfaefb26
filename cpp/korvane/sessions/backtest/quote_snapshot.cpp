/*
 * Answers a quote lookup from the ledger when it can, and otherwise builds a snapshot from the
 * engine's tables in three stages: the replay time is read under data_lock, the tables are
 * searched under the GIL, and the row is enriched and stored under data_lock again. The order path
 * and the "get_quote" operation both go through this one lookup.
 */
#include "korvane/sessions/backtest/quote_snapshot.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <utility>

#include "core/record_py.h"
#include "ctp/constants.h"
#include "korvane/sessions/backtest/backtest_operations.h"
#include "korvane/sessions/backtest/quote_items.h"
#include "korvane/rules/backtest/quote_enrichment.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/rules/accounting/order_terms.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

// The row of the table last recorded at or before `at`, or the first row without `at` or without
// a time column; none when every row is later. GIL held.
std::optional<BacktestQuote> row_as_of(nb::handle df, nb::object first,
                                       const std::optional<core::DateTime>& at) {
  if (!at || !nb::cast<bool>(df.attr("columns").attr("__contains__")("datetime")))
    return quote_of_row(first);
  nb::object times = df.attr("get_column")("datetime");
  // The search gives the insertion point after equal times, so one less is the last row not later
  // than `at`. With rows at 9:00, 9:01 and 9:03, 9:02 gives 2 - 1 = row 1; 8:59 gives 0 - 1 = -1,
  // no row yet. The column must be in ascending order.
  const long long row =
      nb::cast<long long>(times.attr("search_sorted")(core::to_python(*at), "right")) - 1;
  if (row < 0) return std::nullopt;
  return quote_of_row(df.attr("row")(row, nb::arg("named") = true));
}

// The instrument's recorded row as of `at`, from the engine's tables. GIL held.
std::optional<BacktestQuote> recorded_quote(nb::handle engine, const std::string& id,
                                            const std::optional<core::DateTime>& at) {
  const nb::str wanted(id.data(), id.size());
  for (nb::handle df : engine.attr("data_dfs")) {
    // An empty table has no row 0 to read the instrument from.
    if (nb::cast<long long>(df.attr("height")) == 0) continue;
    nb::object first = df.attr("row")(0, nb::arg("named") = true);
    if (!first[nb::str("InstrumentID")].equal(wanted)) continue;
    // The first matching table decides, even when it has no row early enough; later tables are not
    // tried.
    return row_as_of(df, std::move(first), at);
  }
  return std::nullopt;
}

bool has_quote_channel(TraderBackTestApi& s) {
  // The native channel is tested first, which spares taking the GIL.
  return s.native_quote_put_ || with_gil([&] { return !s.quote_queue.get().is_none(); });
}

}  // namespace

std::optional<BacktestQuote> get_quote(TraderBackTestApi& s, const std::string& InstrumentID) {
  std::optional<core::DateTime> at;
  {
    std::lock_guard lk(s.ledger.data_lock);
    const std::vector<std::string>& unsubscribed = s.ledger.UnsubQuote;
    if (std::find(unsubscribed.begin(), unsubscribed.end(), InstrumentID) == unsubscribed.end())
      if (std::optional<BacktestQuote> q = stored_quote(s.ledger, s.moments, InstrumentID))
        return q;
    at = s.replay_time;
  }
  // data_lock is released before the GIL is taken, so a thread that holds the GIL and waits for
  // data_lock cannot deadlock with this one.
  std::optional<BacktestQuote> q =
      with_gil([&] { return recorded_quote(s.engine.get(), InstrumentID, at); });
  if (!q) return std::nullopt;
  {
    std::lock_guard lk(s.ledger.data_lock);
    const market::Measure m = market::measure_of(q->InstrumentID, s.ledger.ProductPropertyDict);
    // Leaving here means nothing has been stored or put on the channel.
    if (!m.ok()) return std::nullopt;
    market::LocalStamp now;
    // This stamp is the machine's clock, not the replay's time.
    now.set(std::time(nullptr));
    enrich_quote(*q, m, s.ledger.Quote, now);
    store_quote(s.ledger, s.moments, *q);
  }
  // Without a quote channel no quote thread runs: the stored snapshot is all there is.
  if (has_quote_channel(s)) s.put_quote(*q);
  return q;
}

void quote_order_instruments(TraderBackTestApi& s, const std::string& InstrumentID) {
  // The result is dropped: the call matters for the quote it leaves in the ledger, and the legs
  // are looked up even when this gives none.
  get_quote(s, InstrumentID);
  bool combination = false;
  {
    // Only the flag leaves this block, so data_lock is free again when get_quote takes it for each
    // leg.
    std::lock_guard lk(s.ledger.data_lock);
    const ledger::InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(InstrumentID);
    combination = ins && ins->ProductClass == ctp::THOST_FTDC_PC_Combination;
  }
  if (!combination) return;
  for (const std::string& leg : trader::accounting::legs_of(InstrumentID)) get_quote(s, leg);
}

namespace {

// The request itself is the argument: only its InstrumentID is read.
VELMORA_BACKTEST_OPERATION("get_quote", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  // The GIL is held just to read the id, because get_quote must be called without it.
  const std::string id = with_gil([&] {
    nb::object v = c.objects.at(0).get().attr("get")("InstrumentID");
    std::string out;
    core::from_python(v, out, "InstrumentID");
    return out;
  });
  std::optional<BacktestQuote> q = get_quote(s, id);
  return q ? reply(std::move(*q)) : OpResult{};
});

}  // namespace

}  // namespace velmora::korvane::backtest
