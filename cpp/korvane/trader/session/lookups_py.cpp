/*
 * Serves order and trade lookups to Python. A lookup turns its arguments into C++ values with the
 * GIL held, searches the books with the GIL released, and converts the records found once it is
 * held again. Sorting follows the same pattern on the caller's own objects: their key fields are
 * read, the key records are sorted, and the objects come back in the new order. A filter that is
 * neither None nor text raises nothing; it counts as one that no record matches.
 */
#include "korvane/trader/session/lookups_py.h"

#include <nanobind/stl/string.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/record_py.h"
#include "korvane/trader/orders/close_order.h"
#include "korvane/trader/orders/order_lookups.h"
#include "korvane/trader/orders/trade_lookups.h"
#include "korvane/trader/session/channels.h"
#include "korvane/trader/session/py_forms.h"

namespace velmora::korvane::trader::lookups_py {

namespace {

using ledger::OrderRecord;
using ledger::TradeRecord;

// An argument as a filter text: "" for None, none for a value no record's text can equal.
std::optional<std::string> filter_text(nb::handle h) {
  if (h.is_none()) return std::string();
  if (!nb::isinstance<nb::str>(h)) return std::nullopt;
  return nb::cast<std::string>(h);
}

// f() with the GIL let go.
template <class F>
auto released(F&& f) {
  // f must not touch Python objects. Waiting for data_lock with the GIL held would stop every
  // other Python thread for as long. The GIL is taken again on return, also when f throws.
  nb::gil_scoped_release unlocked;
  return f();
}

template <class R>
nb::list list_of(const std::vector<R>& records) {
  nb::list out;
  for (const R& r : records) out.append(to_python(r));
  return out;
}

// The text under name in a record of the caller's; KeyError when absent, TypeError when not
// text. None reads as "" where none_reads_empty.
std::string field_text(nb::handle record, const char* name, bool none_reads_empty = false) {
  nb::object v = record[name];
  std::string out;
  if (none_reads_empty && v.is_none()) return out;
  core::from_python(v, out, name);
  return out;
}

TradeRecord trade_keys_of(nb::handle d) {
  TradeRecord t;
  t.TradeDate = field_text(d, "TradeDate");
  // A None time reads as empty text, but a record without the TradeTime key still raises KeyError.
  t.TradeTime = field_text(d, "TradeTime", true);
  t.TradeID = field_text(d, "TradeID");
  return t;
}

// The caller's record needs no more than these two keys. A sort rule that compared further fields
// would see only their defaults.
ledger::PositionDetailRecord detail_keys_of(nb::handle d) {
  ledger::PositionDetailRecord r;
  r.OpenDate = field_text(d, "OpenDate");
  r.TradeID = field_text(d, "TradeID");
  return r;
}

ledger::CombineDetailRecord combine_keys_of(nb::handle d) {
  ledger::CombineDetailRecord r;
  r.CombInstrumentID = field_text(d, "CombInstrumentID");
  r.OpenDate = field_text(d, "OpenDate");
  r.TradeID = field_text(d, "TradeID");
  r.ComTradeID = field_text(d, "ComTradeID");
  return r;
}

// The items in the order the rule gives their key records.
template <class R, class Sort>
nb::list sorted_items(const nb::list& items, R (*keys_of)(nb::handle), Sort sort) {
  std::vector<R> keys;
  keys.reserve(items.size());
  for (nb::handle d : items) keys.push_back(keys_of(d));
  std::vector<const R*> pointers;
  // The pointers are taken only once keys is complete, because a growing vector may move its
  // records and leave earlier pointers dangling.
  for (const R& r : keys) pointers.push_back(&r);
  std::vector<const R*> sorted = released([&] { return sort(std::move(pointers)); });
  nb::list out;
  // The distance from the start of keys is the item's place in the input: a pointer to keys[2]
  // brings back items[2]. This holds only while sort returns the very pointers it was given, not
  // pointers to copies.
  for (const R* r : sorted) out.append(items[static_cast<size_t>(r - keys.data())]);
  return out;
}

}  // namespace

nb::object get_symbol_order(const ledger::Ledger& books, nb::handle InstrumentID,
                            nb::handle OrderStatus, nb::handle CombOffsetFlag, nb::handle Direction,
                            nb::handle OrderMemo) {
  orders::OrderFilter f;
  // Each argument is paired with the filter field it fills, so one conversion rule serves all
  // five.
  const std::pair<nb::handle, std::string*> args[] = {{InstrumentID, &f.InstrumentID},
                                                      {OrderStatus, &f.OrderStatus},
                                                      {CombOffsetFlag, &f.CombOffsetFlag},
                                                      {Direction, &f.Direction},
                                                      {OrderMemo, &f.OrderMemo}};
  for (const auto& [h, text] : args) {
    std::optional<std::string> t = filter_text(h);
    // One filter that cannot match settles the answer, and the books are not searched.
    if (!t) return nb::list();
    *text = std::move(*t);
  }
  return list_of(released([&] { return orders::get_symbol_order(books, f); }));
}

nb::object get_id_order(const ledger::Ledger& books, nb::handle InstrumentID, nb::handle order_id,
                        nb::handle OrderMemo) {
  std::optional<std::string> id = filter_text(order_id);
  std::optional<std::string> ins = filter_text(InstrumentID);
  std::optional<std::string> memo = filter_text(OrderMemo);
  // Only an unusable order_id ends the lookup here; the other two filters are judged after the
  // search.
  if (!id) return nb::list();
  // A filter that matches nothing still lets an order_id of the book find its order.
  orders::IdOrders found = released(
      [&] { return orders::get_id_order(books, ins.value_or(""), *id, memo.value_or("")); });
  // The result has two forms: a single order for a hit, otherwise a list, which may be empty.
  if (found.hit) return to_python(*found.hit);
  // The search ran with empty text in place of the unusable filter, so its list does not answer
  // what was asked and is dropped.
  if (!ins || !memo) return nb::list();
  return list_of(found.list);
}

nb::object get_symbol_trade(const ledger::Ledger& books, nb::handle InstrumentID) {
  std::optional<std::string> ins = filter_text(InstrumentID);
  if (!ins) return nb::list();
  return list_of(released([&] { return orders::get_symbol_trade(books, *ins); }));
}

// An unusable id and a trade without a known order both give an empty dict, so the caller gets a
// dict in every case.
nb::object get_order_of_trade(const ledger::Ledger& books, nb::handle trade_id) {
  std::optional<std::string> id = filter_text(trade_id);
  if (!id) return nb::dict();
  std::optional<OrderRecord> order =
      released([&] { return orders::get_order_of_trade(books, *id); });
  if (!order) return nb::dict();
  return to_python(*order);
}

nb::object get_trade_of_order(const ledger::Ledger& books, nb::handle order_id) {
  std::optional<std::string> id = filter_text(order_id);
  if (!id) return nb::list();
  return list_of(released([&] { return orders::get_trade_of_order(books, *id); }));
}

nb::object sort_by_datetime_and_tradeid(const ledger::Ledger& books, nb::handle data_list,
                                        nb::handle trade_or_pos) {
  // list() makes a new list, so the caller's own stays in its order and any iterable will do. An
  // empty one is returned before trade_or_pos is looked at.
  nb::list items = nb::borrow<nb::list>(nb::module_::import_("builtins").attr("list")(data_list));
  if (items.size() == 0) return items;
  if (is_py_text(trade_or_pos, "trade"))
    return sorted_items(items, &trade_keys_of, [](std::vector<const TradeRecord*> p) {
      return orders::in_close_order(std::move(p));
    });
  if (is_py_text(trade_or_pos, "pos"))
    return sorted_items(items, &detail_keys_of,
                        [](std::vector<const ledger::PositionDetailRecord*> p) {
                          return orders::in_close_order(std::move(p));
                        });
  try {
    // Any kind other than "trade" and "pos" is treated as combination details. This rule also
    // reads the instrument book and so needs data_lock, which is taken inside sort, after the GIL
    // is released.
    return sorted_items(items, &combine_keys_of,
                        [&](std::vector<const ledger::CombineDetailRecord*> p) {
                          std::lock_guard lk(books.data_lock);
                          return orders::in_close_order(std::move(p), books.ProductPropertyDict);
                        });
  } catch (const std::out_of_range& e) {
    // The GIL is held again by now, as released took it back while the exception passed through.
    throw nb::key_error(e.what());
  }
}

}  // namespace velmora::korvane::trader::lookups_py
