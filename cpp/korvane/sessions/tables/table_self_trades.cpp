/*
 * Counts an instrument's self-trades by one of two rules. self_trade_count looks for rows outside
 * CZCE first: if there are some, only those are counted, by repeated TradeID; otherwise the CZCE
 * rows are sorted by number and compared with their neighbours.
 */
#include "korvane/sessions/tables/table_self_trades.h"

#include "korvane/sessions/tables/polars_calls.h"
#include "korvane/sessions/tables/polars_terms.h"

namespace velmora::korvane::trader::tables {

namespace {

// TradeID without its blanks, as a whole number; none where it does not read as one.
nb::object trade_number() {
  return pl::col("TradeID")
      .attr("str")
      .attr("replace_all")(" ", "", nb::arg("literal") = true)
      .attr("cast")(pl::module().attr("Int64"), nb::arg("strict") = false);
}

int repeated_ids(nb::handle trades) {
  nb::object counts =
      trades.attr("get_column")("TradeID").attr("value_counts")(nb::arg("sort") = true);
  // IDs held 3, 2 and 1 times leave counts 3 and 2, so the result is 5 - 2 = 3.
  nb::object duplicates = counts.attr("filter")(pl::col("count").attr("gt")(1));
  if (pl::is_empty(duplicates)) return 0;
  return nb::cast<int>(pl::column_sum(duplicates, "count")) -
         static_cast<int>(pl::height(duplicates));
}

int consecutive_pairs(nb::handle trades) {
  nb::object number = pl::col("TradeID_num");
  nb::object direction = pl::col("Direction");
  // Sorting must come before the shifts, which compare each row with the one above. Numbers 101
  // buy, 102 sell, 103 sell, 104 buy mark 102 and 104, giving 2. The first row and unreadable
  // numbers compare as null, which fill_null turns into false.
  nb::object result =
      trades.attr("with_columns")(trade_number().attr("alias")("TradeID_num"))
          .attr("sort")("TradeID_num", nb::arg("maintain_order") = true)
          .attr("with_columns")(number.attr("eq")(number.attr("shift")(1) + nb::int_(1))
                                    .attr("alias")("is_consecutive_tradeid"),
                                direction.attr("ne")(direction.attr("shift")(1))
                                    .attr("alias")("is_different_direction"))
          .attr("with_columns")(
              (pl::col("is_consecutive_tradeid") & pl::col("is_different_direction"))
                  .attr("fill_null")(false)
                  .attr("alias")("is_valid"));
  return nb::cast<int>(pl::column_sum(result, "is_valid"));
}

}  // namespace

int self_trade_count(nb::handle trades, nb::handle con) {
  nb::object exchange_id = pl::is_in("ExchangeID", {"CZCE"});
  nb::object elsewhere = trades.attr("filter")(con & ~exchange_id);
  if (!pl::is_empty(elsewhere)) return repeated_ids(elsewhere);
  return consecutive_pairs(trades.attr("filter")(con & exchange_id));
}

}  // namespace velmora::korvane::trader::tables
