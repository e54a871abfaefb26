#include "korvane/sessions/tables/table_lookups.h"

#include <nanobind/stl/string.h>

#include <optional>
#include <string>

#include "core/py_text.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/sessions/tables/book_reads.h"
#include "korvane/sessions/tables/polars_terms.h"

namespace velmora::korvane::trader::tables {

namespace {

bool tests_true(nb::handle v) {
  int r = PyObject_IsTrue(v.ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

// Compared as Python compares text: a text UTF-8 cannot hold (a lone surrogate) is simply
// another word.
bool is_word(nb::handle v, const char* word) {
  return nb::isinstance<nb::str>(v) && PyUnicode_CompareWithASCIIString(v.ptr(), word) == 0;
}

// The rows of InstrumentID, every row when it tests false; the other conditions are joined to it.
// Any other id must be text: a number or a list would reach polars' comparison and fail there
// with an error that names no argument, or end the caller's thread.
nb::object instrument_condition(nb::handle InstrumentID) {
  nb::object con = pl::lit(nb::bool_(true));
  if (!tests_true(InstrumentID)) return con;
  if (!nb::isinstance<nb::str>(InstrumentID)) core::not_text("InstrumentID");
  // Text UTF-8 cannot carry is no instrument's id: no row, as for any id not held.
  if (!core::utf8_of(InstrumentID)) return pl::lit(nb::bool_(false));
  return con & pl::equals("InstrumentID", InstrumentID);
}

}  // namespace

nb::list get_symbol_order2(const ledger::Ledger& books, nb::handle InstrumentID,
                           nb::handle OrderStatus, nb::handle CombOffsetFlag) {
  nb::object table = frame_of(copied(books, [&] { return books.OrderData; }));
  if (pl::is_empty(table)) return nb::list();
  nb::object con = instrument_condition(InstrumentID);
  if (is_word(OrderStatus, "Alive"))
    con = con & pl::is_in("OrderStatus", {"1", "3", "a"});
  else if (is_word(OrderStatus, "Finished"))
    con = con & pl::is_in("OrderStatus", {"0", "4", "5"});
  if (is_word(CombOffsetFlag, "Open"))
    con = con & pl::equals("CombOffsetFlag", "0");
  else if (is_word(CombOffsetFlag, "Close"))
    con = con & pl::differs("CombOffsetFlag", "0");
  return pl::to_dicts(table.attr("filter")(con));
}

nb::list get_symbol_trade2(const ledger::Ledger& books, nb::handle InstrumentID) {
  nb::object table = frame_of(copied(books, [&] { return books.TradeData; }));
  if (pl::is_empty(table)) return nb::list();
  return pl::to_dicts(table.attr("filter")(instrument_condition(InstrumentID)));
}

nb::list get_trade_of_order2(const ledger::Ledger& books, nb::handle order_id) {
  struct Read {
    bool orders_held = false;
    std::optional<ledger::OrderRecord> order;
    ledger::TableMirror<ledger::TradeRecord> trades;
  };
  // Text UTF-8 cannot carry is no order's id: the empty list, as for any id not held.
  const std::optional<std::string> id =
      nb::isinstance<nb::str>(order_id) ? core::utf8_of(order_id) : std::nullopt;
  const Read read = copied(books, [&] {
    Read r;
    r.orders_held = !books.OrderData.empty();
    if (!r.orders_held || !id) return r;
    if (const ledger::OrderRecord* o = books.OrderDict.find(*id)) r.order = *o;
    if (r.order) r.trades = books.TradeData;
    return r;
  });
  if (!read.orders_held || !read.order || read.trades.empty()) return nb::list();
  const ledger::OrderRecord& order = *read.order;
  nb::object trade =
      frame_of(read.trades)
          .attr("filter")(pl::equals("ExchangeID", nb::str(order.ExchangeID.c_str())) &
                          pl::equals("OrderSysID", nb::str(order.OrderSysID.c_str())));
  if (pl::is_empty(trade)) return nb::list();
  // A spread order's fills are booked on each of its two legs.
  const long long expected = accounting::is_spread(order.InstrumentID)
                                 ? 2LL * order.VolumeTraded
                                 : static_cast<long long>(order.VolumeTraded);
  if (nb::cast<long long>(pl::column_sum(trade, "Volume")) != expected) return nb::list();
  return pl::to_dicts(trade);
}

}  // namespace velmora::korvane::trader::tables
