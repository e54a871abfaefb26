/*
 * Totals one instrument's detail rows with polars. table_figures builds the conditions, narrows
 * the table to the instrument and passes each direction's rows to side_of, which sums lots and
 * margin and averages the prices. The today condition is shared by both sides.
 */
#include "korvane/sessions/tables/table_sides.h"

#include <nanobind/stl/string.h>

#include "korvane/sessions/tables/auto_cast_filter.h"
#include "korvane/sessions/tables/polars_calls.h"

namespace velmora::korvane::trader::tables {

namespace {

// The side of the rows F: skipped (start values) when it holds no lots.
TableSide side_of(nb::handle F, nb::handle today) {
  TableSide s;
  if (pl::is_empty(F)) return s;
  const long long lots = nb::cast<long long>(pl::column_sum(F, "Volume"));
  // Rows can be there with no lots in them; leaving here avoids dividing by a zero volume and
  // keeps the prices NaN.
  if (lots == 0) return s;
  s.margin = pl::as_double(pl::column_sum(F, "Margin"));
  s.pos = static_cast<int>(lots);
  s.today = nb::cast<int>(pl::column_sum(F.attr("filter")(today), "Volume"));
  nb::object volume = pl::col("Volume");
  nb::object open = pl::col("OpenPrice");
  s.open_price = pl::as_double(
      pl::item(F.attr("select")((volume * open).attr("sum")() / volume.attr("sum")())));
  // Today's lots at their opening price, earlier ones at their last settlement price.
  nb::object basis = pl::when(today, open, pl::col("LastSettlementPrice"));
  // One lot opened today at 3530 and two earlier lots settled at 3500 give 10530 / 3 = 3510.
  nb::object sums = F.attr("select")((volume * basis).attr("sum")().attr("alias")("sum_product"),
                                     volume.attr("sum")().attr("alias")("sum_volume"));
  nb::object mean = sums.attr("select")(
      (pl::col("sum_product") / pl::col("sum_volume")).attr("alias")("mean_value"));
  s.position_price = pl::as_double(pl::item(mean));
  return s;
}

}  // namespace

TableFigures table_figures(nb::handle table, const std::string& InstrumentID,
                           const std::string& TradingDay) {
  TableFigures f;
  nb::object con_long = pl::col("Direction").attr("eq")("0");
  nb::object con_short = pl::col("Direction").attr("eq")("1");
  // Built from the whole table, whose OpenDate column decides the type TradingDay is converted to,
  // then applied to each side's rows.
  nb::object con_today =
      filter_with_auto_cast(table, nb::str("OpenDate"), nb::str(TradingDay.c_str()), nb::str("=="));
  nb::object rows = table.attr("filter")(pl::col("InstrumentID").attr("eq")(InstrumentID));
  if (pl::is_empty(rows)) return f;
  f.margin = pl::as_double(pl::column_sum(rows, "Margin"));
  f.exch_margin = pl::as_double(pl::column_sum(rows, "ExchMargin"));
  // Serves as the mark when the instrument has no quote.
  f.LastSettlementPrice = pl::as_double(pl::first_value(rows, "LastSettlementPrice"));
  f.long_side = side_of(rows.attr("filter")(con_long), con_today);
  f.short_side = side_of(rows.attr("filter")(con_short), con_today);
  return f;
}

}  // namespace velmora::korvane::trader::tables
