/*
 * Answers order and trade lookups over a session's books, for Python callers and for the request
 * channel alike, and sorts callers' own records in close order. A Python call first turns its
 * arguments into native values under the GIL, searches with the GIL let go, and builds Python
 * objects only once it is held again. The *_answer functions are shared by both routes: they
 * return a message whose conversion to Python runs later. Sorting works on key records copied out
 * of the caller's items and gives back the items themselves.
 */
#include "korvane/sessions/live/lookups_py.h"

#include <nanobind/stl/string.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/gil.h"
#include "core/py_text.h"
#include "core/record_py.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/op_args.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/ledger/close_order.h"
#include "korvane/rules/orders/order_lookups.h"
#include "korvane/rules/orders/trade_lookups.h"
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader::lookups_py {

namespace {

using ledger::OrderRecord;
using ledger::TradeRecord;

// A Python argument as the named value the filter reads: text, None, or false standing for a
// value of any other kind, or text UTF-8 cannot carry, which no record's text equals.
core::Value filter_value(nb::handle h) {
  // Inspects a Python object, so it must run with the GIL held, before released(); the result
  // holds native data only.
  if (h.is_none()) return std::monostate{};
  if (nb::isinstance<nb::str>(h))
    if (std::optional<std::string> text = core::utf8_of(h)) return std::move(*text);
  return false;
}

// f() with the GIL let go.
template <class F>
auto released(F&& f) {
  // The guard lives until f's result has been built, so f must neither touch Python objects nor
  // return one.
  core::GilUnlocked unlocked;
  return f();
}

template <class R>
linkwell::NativePtr list_answer(std::vector<R> records) {
  // The records move into the closure, so the message owns them. The loop runs only when the
  // message is converted, and that needs the GIL.
  return message([records = std::move(records)] {
    nb::list out;
    for (const R& r : records) out.append(to_python(r));
    return nb::object(out);
  });
}

linkwell::NativePtr empty_list() {
  return message([] { return nb::object(nb::list()); });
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

// A date under name: eight digits as text, or a whole number written in its digits (20260105).
std::string date_text(nb::handle record, const char* name) {
  nb::object v = record[name];
  // Python's bool is a subclass of int, so True is shut out here and goes on to field_text, which
  // refuses it as not being text. The number 20260105 becomes "20260105".
  if (nb::isinstance<nb::int_>(v) && !nb::isinstance<nb::bool_>(v)) return nb::str(v).c_str();
  return field_text(record, name);
}

TradeRecord trade_keys_of(nb::handle d) {
  // Fields not read here keep their defaults, so the ordering can tell trades apart by these three
  // only.
  TradeRecord t;
  t.TradeDate = date_text(d, "TradeDate");
  t.TradeTime = field_text(d, "TradeTime", true);
  t.TradeID = field_text(d, "TradeID");
  return t;
}

ledger::PositionDetailRecord detail_keys_of(nb::handle d) {
  ledger::PositionDetailRecord r;
  r.OpenDate = date_text(d, "OpenDate");
  r.TradeID = field_text(d, "TradeID");
  return r;
}

// A record lacking one of these four keys raises KeyError while the keys are gathered, before any
// sorting starts.
ledger::CombineDetailRecord combine_keys_of(nb::handle d) {
  ledger::CombineDetailRecord r;
  r.CombInstrumentID = field_text(d, "CombInstrumentID");
  r.OpenDate = date_text(d, "OpenDate");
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
  // Pointers are taken only once keys is full, since a vector that grew afterwards could move the
  // records from under them.
  for (const R& r : keys) pointers.push_back(&r);
  // The GIL can be let go here because the sort sees only the native key records, not the caller's
  // items.
  std::vector<const R*> sorted = released([&] { return sort(std::move(pointers)); });
  nb::list out;
  // The sort must hand back pointers into keys: subtracting the start gives the item's index. If
  // &keys[2] comes first, items[2] leads the result, as the caller's own object and not a rebuilt
  // one.
  for (const R* r : sorted) out.append(items[static_cast<size_t>(r - keys.data())]);
  return out;
}

}  // namespace

linkwell::NativePtr symbol_order_answer(
    const ledger::Ledger& books, const core::Value& InstrumentID, const core::Value& OrderStatus,
    const core::Value& CombOffsetFlag, const core::Value& Direction, const core::Value& OrderMemo) {
  orders::OrderFilter f;
  const std::pair<const core::Value*, std::string*> args[] = {{&InstrumentID, &f.InstrumentID},
                                                              {&OrderStatus, &f.OrderStatus},
                                                              {&CombOffsetFlag, &f.CombOffsetFlag},
                                                              {&Direction, &f.Direction},
                                                              {&OrderMemo, &f.OrderMemo}};
  // Each argument is paired with the filter field it fills, and the first one that yields no text
  // ends the lookup with an empty list, before the books are searched.
  for (const auto& [v, text] : args) {
    std::optional<std::string> t = kernel::filter_text(*v);
    if (!t) return empty_list();
    *text = std::move(*t);
  }
  return list_answer(orders::get_symbol_order(books, f));
}

linkwell::NativePtr id_order_answer(const ledger::Ledger& books, const core::Value& InstrumentID,
                                    const core::Value& order_id, const core::Value& OrderMemo) {
  std::optional<std::string> id = kernel::filter_text(order_id);
  std::optional<std::string> ins = kernel::filter_text(InstrumentID);
  std::optional<std::string> memo = kernel::filter_text(OrderMemo);
  // Without a usable order_id there is nothing to look up, so this is settled before the other two
  // filters count.
  if (!id) return empty_list();
  // A filter that matches nothing still lets an order_id of the book find its order.
  orders::IdOrders found = orders::get_id_order(books, ins.value_or(""), *id, memo.value_or(""));
  // A hit is answered as a single record, not as a list of one, so callers must be ready for
  // either shape.
  if (found.hit) return message([o = *found.hit] { return nb::object(to_python(o)); });
  // The search ran with "" in place of an unusable filter, so its list does not reflect what the
  // caller asked for and is dropped.
  if (!ins || !memo) return empty_list();
  return list_answer(std::move(found.list));
}

linkwell::NativePtr symbol_trade_answer(const ledger::Ledger& books,
                                        const core::Value& InstrumentID) {
  std::optional<std::string> ins = kernel::filter_text(InstrumentID);
  if (!ins) return empty_list();
  return list_answer(orders::get_symbol_trade(books, *ins));
}

linkwell::NativePtr trade_of_order_answer(const ledger::Ledger& books,
                                          const core::Value& order_id) {
  std::optional<std::string> id = kernel::filter_text(order_id);
  if (!id) return empty_list();
  return list_answer(orders::get_trade_of_order(books, *id));
}

nb::object get_symbol_order(const ledger::Ledger& books, nb::handle InstrumentID,
                            nb::handle OrderStatus, nb::handle CombOffsetFlag, nb::handle Direction,
                            nb::handle OrderMemo) {
  core::Value a[] = {filter_value(InstrumentID), filter_value(OrderStatus),
                     filter_value(CombOffsetFlag), filter_value(Direction),
                     filter_value(OrderMemo)};
  // The search and the wrapping of its result run without the GIL; released() has returned, and
  // the GIL is held again, before to_python() builds the list.
  return released([&] { return symbol_order_answer(books, a[0], a[1], a[2], a[3], a[4]); })
      ->to_python();
}

nb::object get_id_order(const ledger::Ledger& books, nb::handle InstrumentID, nb::handle order_id,
                        nb::handle OrderMemo) {
  core::Value a[] = {filter_value(InstrumentID), filter_value(order_id), filter_value(OrderMemo)};
  return released([&] { return id_order_answer(books, a[0], a[1], a[2]); })->to_python();
}

nb::object get_symbol_trade(const ledger::Ledger& books, nb::handle InstrumentID) {
  core::Value id = filter_value(InstrumentID);
  return released([&] { return symbol_trade_answer(books, id); })->to_python();
}

nb::object get_order_of_trade(const ledger::Ledger& books, nb::handle trade_id) {
  std::optional<std::string> id = kernel::filter_text(filter_value(trade_id));
  // This lookup answers with one order, so an unusable trade_id and a trade with no order found
  // both give an empty dict, not None.
  if (!id) return nb::dict();
  std::optional<OrderRecord> order =
      released([&] { return orders::get_order_of_trade(books, *id); });
  if (!order) return nb::dict();
  return to_python(*order);
}

nb::object get_trade_of_order(const ledger::Ledger& books, nb::handle order_id) {
  core::Value id = filter_value(order_id);
  return released([&] { return trade_of_order_answer(books, id); })->to_python();
}

nb::object sort_by_datetime_and_tradeid(const ledger::Ledger& books, nb::handle data_list,
                                        nb::handle trade_or_pos) {
  // Copying through Python's list() accepts any iterable and leaves the caller's sequence
  // unsorted. The copy also keeps the indexes used in sorted_items valid while the GIL is let go.
  nb::list items = nb::borrow<nb::list>(nb::module_::import_("builtins").attr("list")(data_list));
  // An empty input returns here, before trade_or_pos is looked at.
  if (items.size() == 0) return items;
  if (is_py_text(trade_or_pos, "trade"))
    return sorted_items(items, &trade_keys_of, [](std::vector<const TradeRecord*> p) {
      return ledger::in_close_order(std::move(p));
    });
  if (is_py_text(trade_or_pos, "pos"))
    return sorted_items(items, &detail_keys_of,
                        [](std::vector<const ledger::PositionDetailRecord*> p) {
                          return ledger::in_close_order(std::move(p));
                        });
  try {
    // Any trade_or_pos other than "trade" or "pos" lands here, so its items must carry the
    // combination keys or the call ends in a KeyError.
    return sorted_items(items, &combine_keys_of,
                        [&](std::vector<const ledger::CombineDetailRecord*> p) {
                          // The ordering reads ProductPropertyDict from the live books, hence the
                          // lock. It is taken with the GIL already let go, so a thread that holds
                          // data_lock and wants the GIL cannot deadlock with this one.
                          std::lock_guard lk(books.data_lock);
                          return ledger::in_close_order(std::move(p), books.ProductPropertyDict);
                        });
  } catch (const std::out_of_range& e) {
    // Raised by the ordering while the GIL was let go; unwinding through released() has taken it
    // back by now, so a Python error can be raised.
    throw nb::key_error(e.what());
  }
}

// ---- served from the user's request channel, on the same answers as the Python methods

using requests::OpCall;

// Channel arguments come by position, in the order of the Python method's parameters, and are
// already native values, so filter_value is not needed. The message is returned unconverted.
VELMORA_OPERATION(Requests, "get_symbol_trade",
                  [](TraderApi& s, OpCall& c) { return symbol_trade_answer(s.ledger, c.args[0]); });

VELMORA_OPERATION(Requests, "get_symbol_order", [](TraderApi& s, OpCall& c) {
  return symbol_order_answer(s.ledger, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]);
});

VELMORA_OPERATION(Requests, "get_id_order", [](TraderApi& s, OpCall& c) {
  return id_order_answer(s.ledger, c.args[0], c.args[1], c.args[2]);
});

VELMORA_OPERATION(Requests, "get_trade_of_order", [](TraderApi& s, OpCall& c) {
  return trade_of_order_answer(s.ledger, c.args[0]);
});

}  // namespace velmora::korvane::trader::lookups_py
