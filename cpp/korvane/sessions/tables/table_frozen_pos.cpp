/*
 * Splits one instrument's working closing orders into four frozen volumes by filtering a copy of
 * the order table. get_frozen_pos2 narrows the rows by id and status, then by exchange, and
 * by_side adds up each direction through put_sum. Volumes that no row reaches keep their starting
 * 0.
 */
#include "korvane/sessions/tables/table_frozen_pos.h"

#include <nanobind/nanobind.h>

#include "korvane/sessions/tables/book_reads.h"
#include "korvane/sessions/tables/polars_terms.h"

namespace velmora::korvane::trader::tables {

namespace {

// The sum of VolumeTotal over the rows, when there are any.
void put_sum(nb::handle rows, int& volume) {
  if (!pl::is_empty(rows)) volume = nb::cast<int>(pl::column_sum(rows, "VolumeTotal"));
}

}  // namespace

accounting::FrozenPos get_frozen_pos2(const ledger::Ledger& books,
                                      const std::string& InstrumentID) {
  accounting::FrozenPos f;
  nb::object table = frame_of(copied(books, [&] { return books.OrderData; }));
  if (pl::is_empty(table)) return f;
  nb::object con = pl::equals("InstrumentID", nb::str(InstrumentID.c_str()));
  nb::object con_order = pl::is_in("OrderStatus", {"1", "3", "a"});
  nb::object con_SHFE = pl::is_in("ExchangeID", {"SHFE", "INE"});
  nb::object con_DirectionBuy = pl::equals("Direction", "0");
  nb::object con_DirectionSell = pl::equals("Direction", "1");
  nb::object con_CloseToday = pl::equals("CombOffsetFlag", "3");
  nb::object con_Close = pl::is_in("CombOffsetFlag", {"1", "4"});

  nb::object order = table.attr("filter")(con & con_order);
  nb::object order_SHFE = order.attr("filter")(con_SHFE);
  nb::object order_not_SHFE = order.attr("filter")(~con_SHFE);
  // Callers pass the short volume as buys and the long one as sells, because a buy closes a short
  // position; swapping them would freeze the wrong side.
  auto by_side = [&](nb::handle rows, int& buys, int& sells) {
    if (pl::is_empty(rows)) return;
    put_sum(rows.attr("filter")(con_DirectionBuy), buys);
    put_sum(rows.attr("filter")(con_DirectionSell), sells);
  };
  if (!pl::is_empty(order_SHFE)) {
    by_side(order_SHFE.attr("filter")(con_CloseToday), f.short_frozen_today, f.long_frozen_today);
    by_side(order_SHFE.attr("filter")(con_Close), f.short_frozen_his, f.long_frozen_his);
  } else if (!pl::is_empty(order_not_SHFE)) {
    // A sell of 2 flagged "3" and one of 3 flagged "1" give long_frozen_today 5 here, but 2 today
    // and 3 earlier in the branch above.
    by_side(order_not_SHFE.attr("filter")(con_Close | con_CloseToday), f.short_frozen_today,
            f.long_frozen_today);
  }
  return f;
}

}  // namespace velmora::korvane::trader::tables
