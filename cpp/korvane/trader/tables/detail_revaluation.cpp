/*
 * Revalues the position detail rows of one instrument at a given price and refreshes the account's
 * profit totals. Under the ledger's data lock it builds a table from the stored records, computes
 * two profit columns for the matching rows, joins them to the other rows and sums both columns.
 * The records and the two sums are written back before the lock is released, so holders of that
 * lock see them change together.
 */
#include "korvane/trader/tables/detail_revaluation.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "korvane/desk/py_forms.h"
#include "korvane/trader/tables/polars_calls.h"

namespace velmora::korvane::trader::tables {

namespace {

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The table as its readers see it; before its first rebuild a table without columns.
nb::object table_of(const ledger::TableMirror<ledger::PositionDetailRecord>& rows) {
  if (!rows.built()) return pl::module().attr("DataFrame")();
  return desk::to_table(rows.rows());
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

}  // namespace

void calculate_positiondetail(ledger::Ledger& books, nb::handle quote, nb::handle VolumeMultiple,
                              nb::handle LastPrice, nb::handle vol_gt0_expr,
                              nb::handle is_today_expr, nb::handle buy_long, TimingLine line) {
  // Taken before the lock, so the printed seconds include the wait for it.
  const double x = wall_seconds();
  std::unique_lock lk(books.data_lock, std::defer_lock);
  {
    // The wait for data_lock runs without the GIL: a holder of the lock may itself need the GIL to
    // finish, and the two threads would block each other.
    core::GilUnlocked unlocked;
    lk.lock();
  }
  nb::object M = pl::lit(VolumeMultiple);
  nb::object instrument_id = pl::lit(nb::object(quote["InstrumentID"]));
  nb::object P = pl::lit(LastPrice);
  nb::object con = pl::col("InstrumentID").attr("eq")(instrument_id);

  nb::object table = table_of(books.PositionDetailData);
  nb::object rows = table.attr("filter")(con);
  nb::object volume = pl::col("Volume");
  nb::object open = pl::col("OpenPrice");
  nb::object settlement = pl::col("LastSettlementPrice");
  // A long row gains as the price rises above its reference price, a short one as it falls.
  auto profit = [&](nb::handle reference) {
    return pl::when(buy_long, (P - reference) * volume * M, (reference - P) * volume * M);
  };
  nb::object zero = pl::lit(nb::int_(0));
  // Rows that is_today_expr selects are measured from their open price, others from the last
  // settlement. For a long row of volume 2, multiplier 10, open 100 and settlement 103, a price of
  // 105 gives 100 in the first case and 40 in the second; by_trade gives 100 in both.
  nb::object by_date =
      pl::when(vol_gt0_expr, pl::when(is_today_expr, profit(open), profit(settlement)), zero);
  nb::object by_trade = pl::when(vol_gt0_expr, profit(open), zero);
  rows = rows.attr("with_columns")(by_date.attr("alias")("PositionProfitByDate"),
                                   by_trade.attr("alias")("PositionProfitByTrade"));
  // The revalued rows move to the end of the table, so row order is not kept.
  nb::object revalued = table.attr("filter")(con.attr("not_")()).attr("vstack")(rows);
  // Both sums run over the whole table; rows of other instruments count with the profit they
  // already carried.
  const double PositionProfit = pl::as_double(pl::column_sum(revalued, "PositionProfitByDate"));
  const double float_profit = pl::as_double(pl::column_sum(revalued, "PositionProfitByTrade"));
  std::vector<ledger::PositionDetailRecord> records =
      core::from_frame<ledger::PositionDetailRecord>(revalued);

  // Nothing is stored until the table work and the conversion have succeeded, so an exception in
  // them leaves the books as they were.
  books.PositionDetailData = std::move(records);
  ledger::AccountRecord& funds = books.AccountDict;
  if (!funds.ctp) funds.ctp.emplace();
  funds.ctp->PositionProfit = PositionProfit;
  if (!funds.profit) funds.profit.emplace();
  funds.profit->float_profit = float_profit;
  lk.unlock();
  print_timing(line, wall_seconds() - x, instrument_id, PositionProfit, float_profit);
}

}  // namespace velmora::korvane::trader::tables
