/*
 * Prices closes by replaying one position side's trades as running totals in a polars table.
 * with_replay_keys puts the rows in time order, and calculate_trade_commission2 then adds
 * cumulative opened and closed volumes, from which each close's split between the two rate pairs
 * is computed. The sort has to come before the cumulative sums, since these depend on row order.
 * The result is either one close's value or the sum over the side.
 */
#include "korvane/sessions/tables/table_close_split.h"

#include "korvane/sessions/tables/polars_calls.h"
#include "korvane/sessions/tables/polars_terms.h"

namespace velmora::korvane::trader::tables {

namespace {

// The replay's keys: the trade number, and the moment of the trade.
nb::object with_replay_keys(nb::handle side) {
  nb::module_ polars = pl::module();
  // Cast to a number so that trade 9 sorts before trade 10, which text order would reverse.
  nb::object number = pl::col("TradeID")
                          .attr("str")
                          .attr("replace_all")(" ", "", nb::arg("literal") = true)
                          .attr("cast")(polars.attr("Int64"));
  // A trade without a time counts as made at the start of its day.
  nb::object time =
      pl::when(pl::equals("TradeTime", ""), pl::lit(nb::str("00:00:00")), pl::col("TradeTime"));
  nb::list parts;
  parts.append(pl::col("TradeDate"));
  parts.append(time);
  nb::object moment = polars.attr("concat_str")(parts, nb::arg("separator") = " ")
                          .attr("str")
                          .attr("strptime")(polars.attr("Datetime"), "%Y%m%d %H:%M:%S");
  nb::list keys;
  keys.append(nb::str("datetime"));
  keys.append(nb::str("TradeID_num"));
  // Keeping the order of equal keys makes the running totals, and so the split, repeatable.
  return side.attr("with_columns")(number.attr("alias")("TradeID_num"))
      .attr("with_columns")(moment.attr("alias")("datetime"))
      .attr("sort")(keys, nb::arg("maintain_order") = true);
}

}  // namespace

nb::object calculate_trade_commission2(nb::handle trade_s_e, nb::handle con_open_close,
                                       nb::handle con_close, const std::string& TradeID,
                                       double VolumeMultiple, const ledger::CommissionRates& m) {
  nb::object side = trade_s_e.attr("filter")(con_open_close);
  if (pl::is_empty(side)) return nb::int_(0);
  nb::object named = pl::equals("TradeID", nb::str(TradeID.c_str()));
  if (!TradeID.empty() && pl::is_empty(side.attr("filter")(named))) return nb::int_(0);

  nb::object closing = nb::borrow(con_close).attr("fill_null")(false);
  nb::object volume = pl::col("Volume");
  nb::object zero = pl::lit(nb::int_(0));
  side = with_replay_keys(side).attr("with_columns")(
      pl::when(closing, volume, zero).attr("alias")("volume_non_zero"),
      pl::when(pl::equals("OffsetFlag", "0"), volume, zero).attr("alias")("volume_zero"));
  side = side.attr("with_columns")(
      pl::col("volume_non_zero").attr("cum_sum")().attr("alias")("cum_non_zero"),
      pl::col("volume_zero").attr("cum_sum")().attr("alias")("cum_zero"));
  // The running total includes the row itself, so its own volume is taken off to leave the earlier
  // closes. Rows that are no close stay null in both columns, and the null tests below rely on
  // that.
  side = side.attr("with_columns")(
      pl::when_then(closing, pl::col("cum_non_zero") - pl::col("volume_non_zero"))
          .attr("alias")("close_volume"),
      pl::when_then(closing, pl::col("cum_zero")).attr("alias")("open_volume"));

  nb::object price = pl::col("Price");
  nb::object close_volume = pl::col("close_volume");
  nb::object open_volume = pl::col("open_volume");
  nb::object balance = open_volume - close_volume;
  // Cost of one lot: at price 4000, multiplier 10, by-money rate 0.0001 and by-volume rate 1, it
  // is 4 + 1 = 5.
  nb::object today = price * nb::float_(VolumeMultiple) * nb::float_(m.CloseTodayRatioByMoney) +
                     nb::float_(m.CloseTodayRatioByVolume);
  nb::object earlier = price * nb::float_(VolumeMultiple) * nb::float_(m.CloseRatioByMoney) +
                       nb::float_(m.CloseRatioByVolume);
  // With 5 lots opened, 3 closed earlier and a close of 4, the balance is 2, so two lots go at
  // today's cost and two at the earlier one.
  nb::object within = pl::when(volume.attr("le")(balance), volume * today,
                               balance * today + (volume - balance) * earlier);
  // Guards against a negative balance: 2 opened and 5 closed earlier would give -3, and a close of
  // 4 would be charged for -3 lots at one rate and 7 at the other.
  nb::object value = pl::when(open_volume.attr("ge")(close_volume), within, volume * earlier);
  side = side.attr("with_columns")(pl::when_then(closing, value).attr("alias")("calculated_value"));

  nb::object calculated = pl::col("calculated_value");
  if (!TradeID.empty()) {
    // Both sides of a trade of the account with itself carry its TradeID; on one position side
    // they are an open and a close, and the close is the one priced.
    nb::object priced = side.attr("filter")(named & calculated.attr("is_not_null")());
    // The id was found on the side above, so an empty result here means that its rows are all
    // opens.
    if (pl::is_empty(priced)) return nb::none();
    return pl::first_value(priced, "calculated_value");
  }
  return pl::item(
      side.attr("select")(calculated.attr("drop_nulls")().attr("sum")().attr("alias")("最终结果")));
}

}  // namespace velmora::korvane::trader::tables
