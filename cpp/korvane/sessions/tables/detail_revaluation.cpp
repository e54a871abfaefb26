#include "korvane/sessions/tables/detail_revaluation.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/sessions/tables/polars_calls.h"

namespace velmora::korvane::trader::tables {

namespace {

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The table as its readers see it; before its first rebuild a table without columns.
nb::object table_of(const ledger::TableMirror<ledger::PositionDetailRecord>& rows) {
  if (!rows.built()) return pl::module().attr("DataFrame")();
  return kernel::to_table(rows.rows());
}

void print_timing(TimingLine line, double seconds, nb::handle instrument_id, double PositionProfit,
                  double float_profit) {
  nb::tuple values = nb::make_tuple("_calculate_positiondetail耗时2:", seconds, instrument_id,
                                    PositionProfit, float_profit);
  if (line == TimingLine::Tuple) {
    core::py_print(nb::str(values).c_str());
    return;
  }
  std::string text;
  for (nb::handle v : values) {
    if (!text.empty()) text += ' ';
    text += nb::str(v).c_str();
  }
  core::py_print(text);
}

// The rows whose cell of column is null in frame (which reads back as 0.0) hold a missing number
// there.
void keep_missing(nb::handle frame, const char* column,
                  double ledger::PositionDetailRecord::* field,
                  std::vector<ledger::PositionDetailRecord>& records) {
  nb::object nulls = frame.attr("get_column")(column).attr("is_null")().attr("arg_true")();
  for (nb::handle i : nulls.attr("to_list")())
    records.at(nb::cast<std::size_t>(i)).*field = core::missing_number();
}

// The revalued table: the instrument's rows marked and put after the others, and the sums of the
// two profit columns over the whole table. GIL held; no data_lock: rows is a copy.
struct Revalued {
  std::vector<ledger::PositionDetailRecord> records;
  double PositionProfit = 0.0;
  double float_profit = 0.0;
};

Revalued revalue(const ledger::TableMirror<ledger::PositionDetailRecord>& rows,
                 nb::handle instrument_id, nb::handle VolumeMultiple, nb::handle LastPrice,
                 nb::handle vol_gt0_expr, nb::handle is_today_expr, nb::handle buy_long) {
  nb::object M = pl::lit(VolumeMultiple);
  nb::object P = pl::lit(LastPrice);
  nb::object con = pl::col("InstrumentID").attr("eq")(instrument_id);

  nb::object table = table_of(rows);
  nb::object mine = table.attr("filter")(con);
  nb::object volume = pl::col("Volume");
  nb::object open = pl::col("OpenPrice");
  nb::object settlement = pl::col("LastSettlementPrice");
  // A long row gains as the price rises above its reference price, a short one as it falls.
  auto profit = [&](nb::handle reference) {
    return pl::when(buy_long, (P - reference) * volume * M, (reference - P) * volume * M);
  };
  nb::object zero = pl::lit(nb::int_(0));
  nb::object by_date =
      pl::when(vol_gt0_expr, pl::when(is_today_expr, profit(open), profit(settlement)), zero);
  nb::object by_trade = pl::when(vol_gt0_expr, profit(open), zero);
  mine = mine.attr("with_columns")(by_date.attr("alias")("PositionProfitByDate"),
                                   by_trade.attr("alias")("PositionProfitByTrade"));
  nb::object revalued = table.attr("filter")(con.attr("not_")()).attr("vstack")(mine);
  Revalued out;
  out.PositionProfit = pl::as_double(pl::column_sum(revalued, "PositionProfitByDate"));
  out.float_profit = pl::as_double(pl::column_sum(revalued, "PositionProfitByTrade"));
  out.records = core::from_frame<ledger::PositionDetailRecord>(revalued);
  // A profit that cannot be had (a null price or volume in the row) stays missing in the table,
  // a null again in the next revaluation's frame, so that neither these sums nor any later one
  // count it.
  using Row = ledger::PositionDetailRecord;
  keep_missing(revalued, "PositionProfitByDate", &Row::PositionProfitByDate, out.records);
  keep_missing(revalued, "PositionProfitByTrade", &Row::PositionProfitByTrade, out.records);
  return out;
}

// Copies taken under data_lock that the revaluation may replace, at most this many times, while
// another writer rebuilds the table meanwhile; after that it holds data_lock throughout.
constexpr int kCopiesTried = 3;

}  // namespace

void calculate_positiondetail(ledger::Ledger& books, nb::handle quote, nb::handle VolumeMultiple,
                              nb::handle LastPrice, nb::handle vol_gt0_expr,
                              nb::handle is_today_expr, nb::handle buy_long, TimingLine line) {
  const double x = wall_seconds();
  nb::object instrument_id = pl::lit(nb::object(quote["InstrumentID"]));
  std::unique_lock lk(books.data_lock, std::defer_lock);
  auto lock = [&] {
    core::GilUnlocked unlocked;
    lk.lock();
  };
  // data_lock is held to copy the table in and the results out; the polars work runs without
  // it, on a copy, so that no reader of the books waits for it. A table rebuilt meanwhile is
  // revalued again from its new rows.
  for (int tried = 0;; ++tried) {
    lock();
    const bool throughout = tried == kCopiesTried;
    const ledger::TableMirror<ledger::PositionDetailRecord> rows = books.PositionDetailData;
    if (!throughout) lk.unlock();
    Revalued r = revalue(rows, instrument_id, VolumeMultiple, LastPrice, vol_gt0_expr,
                         is_today_expr, buy_long);
    if (!throughout) {
      lock();
      if (!books.PositionDetailData.same_rebuild(rows)) {
        lk.unlock();
        continue;
      }
    }
    ledger::AccountRecord& funds = books.AccountDict;
    if (!funds.ctp) funds.ctp.emplace();
    if (!funds.profit) funds.profit.emplace();
    // A table without rows holds no position to value: the funds keep what they hold.
    if (!r.records.empty()) {
      books.PositionDetailData = std::move(r.records);
      funds.ctp->PositionProfit = r.PositionProfit;
      funds.profit->float_profit = r.float_profit;
    }
    const double PositionProfit = funds.ctp->PositionProfit;
    const double float_profit = funds.profit->float_profit;
    lk.unlock();
    print_timing(line, wall_seconds() - x, instrument_id, PositionProfit, float_profit);
    return;
  }
}

}  // namespace velmora::korvane::trader::tables
