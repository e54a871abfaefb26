/*
 * Counts how one instrument's orders and trades behave, by running polars filters over frames
 * built from a copy of the ledger's tables. get_order_risk2 narrows the order table to the
 * instrument once and takes its order counters from that subset, then hands the same instrument
 * condition to the trade table for the self-trades. The otr comes after these because it divides
 * counts found before it.
 */
#include "korvane/sessions/tables/table_order_risk.h"

#include <nanobind/nanobind.h>

#include <algorithm>
#include <vector>

#include "korvane/rules/accounting/treasury_futures.h"
#include "korvane/sessions/tables/book_reads.h"
#include "korvane/sessions/tables/polars_terms.h"
#include "korvane/sessions/tables/table_self_trades.h"

namespace velmora::korvane::trader::tables {

namespace {

// The fixed ratio of an instrument none of whose orders has traded, by the exchanges its orders
// carry.
int fixed_otr(nb::handle orders, const std::string& InstrumentID) {
  const std::vector<std::string> exchanges = pl::distinct(orders, "ExchangeID");
  auto any = [&](auto&& pred) { return std::any_of(exchanges.begin(), exchanges.end(), pred); };
  if (any([](const std::string& e) { return e == "SHFE" || e == "INE"; })) return 1;
  // Tested before the exchange list below, because CFFEX is in that list too and its bond futures
  // would otherwise get 3.
  if (any([&](const std::string& e) { return accounting::is_treasury_future(e, InstrumentID); }))
    return 1;
  if (any([](const std::string& e) {
        return e == "DCE" || e == "CZCE" || e == "GFEX" || e == "CFFEX";
      }))
    return 3;
  return 1;
}

// Orders equal in every column of target_cols, a group of k adding k - 1.
int repeats(nb::handle orders) {
  nb::list target_cols;
  for (const char* c :
       {"InstrumentID", "CombOffsetFlag", "Direction", "VolumeTotalOriginal", "LimitPrice"})
    target_cols.append(nb::str(c));
  nb::object groups = orders.attr("group_by")(target_cols)
                          .attr("agg")(pl::module().attr("len")().attr("alias")("group_size"));
  // Groups of one are dropped, so the sum less the number of groups left counts the extra orders:
  // groups of 3, 2 and 1 give 5 - 2 = 3.
  nb::object duplicate_groups = groups.attr("filter")(pl::col("group_size").attr("ge")(2));
  if (pl::is_empty(duplicate_groups)) return 0;
  return nb::cast<int>(pl::column_sum(duplicate_groups, "group_size")) -
         static_cast<int>(pl::height(duplicate_groups));
}

}  // namespace

accounting::UnsplitOrderRisk get_order_risk2(const ledger::Ledger& books, const std::string& InstrumentID) {
  struct Read {
    ledger::TableMirror<ledger::OrderRecord> orders;
    ledger::TableMirror<ledger::TradeRecord> trades;
  };
  const Read read = copied(books, [&] { return Read{books.OrderData, books.TradeData}; });
  accounting::UnsplitOrderRisk r;
  nb::object order_table = frame_of(read.orders);
  if (pl::is_empty(order_table)) return r;

  nb::object con = pl::equals("InstrumentID", nb::str(InstrumentID.c_str()));
  nb::object finished = pl::is_in("OrderStatus", {"0", "4", "5"});
  nb::object Open = pl::equals("CombOffsetFlag", "0");
  nb::object has_volume = pl::col("VolumeTraded").attr("gt")(0);
  // An ended order counts only with lots left: status "5" with 6 of 10 lots untraded does, a fully
  // traded order does not.
  nb::object cancel = pl::col("VolumeTotal").attr("gt")(0) & finished;

  nb::object InstrumentIDOrder = order_table.attr("filter")(con);
  r.cancel_count = static_cast<int>(pl::height(InstrumentIDOrder.attr("filter")(cancel)));
  r.open_volume =
      nb::cast<int>(pl::column_sum(InstrumentIDOrder.attr("filter")(Open), "VolumeTraded"));
  r.order_count = static_cast<int>(pl::height(InstrumentIDOrder));
  const long long has_volume_count = pl::height(InstrumentIDOrder.attr("filter")(has_volume));
  nb::object trade_table = frame_of(read.trades);
  // self_trade_count needs a table with rows, so without trades the counter keeps its start value.
  if (!pl::is_empty(trade_table)) r.self_trade_count = self_trade_count(trade_table, con);
  r.order_exe = r.order_count + r.cancel_count;

  if (r.order_count == 0) {
    r.otr_fixed = accounting::OtrFixed{0};
  } else if (has_volume_count > 0) {
    // The fixed ratio is cleared so that only the measured one is set. With 10 orders, 4 of them
    // cancelled and 5 with lots traded, it is 14 / 5 - 1 = 1.8; the cast to double keeps the
    // division from truncating.
    r.otr_fixed.reset();
    r.otr_measured =
        accounting::OtrMeasured{static_cast<double>(r.order_exe) / has_volume_count - 1};
  } else {
    r.otr_fixed = accounting::OtrFixed{fixed_otr(InstrumentIDOrder, InstrumentID)};
  }
  r.repeat = repeats(InstrumentIDOrder);
  return r;
}

}  // namespace velmora::korvane::trader::tables
