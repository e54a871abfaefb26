// _coretest.lookups: a ledger filled from Python dicts, without a session or an
// exchange, with the record lookups, the close-matching sort, the fill of an
// order's trades and the save signals run over it: the same code the session's
// operations and its save thread run.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/ledger/save_books.h"
#include "korvane/rules/orders/trade_lookups.h"
#include "korvane/sessions/live/lookups_py.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace kernel = velmora::korvane::kernel;
namespace trader = velmora::korvane::trader;
namespace ledger = velmora::korvane::trader::ledger;
namespace lookups_py = velmora::korvane::trader::lookups_py;

namespace {

// An order with its trades_list, when the dict has one.
ledger::OrderRecord order_of(nb::handle d) {
  // The reader behind set_orders: from_dict makes the order, then a list the dict names is read
  // here trade by trade, so each entry becomes a TradeRecord of its own.
  auto o = core::from_dict<ledger::OrderRecord>(d);
  nb::dict m = nb::borrow<nb::dict>(d);
  // A missing key and None both skip the block. An empty list does not: emplace() makes the list
  // present and the loop adds nothing, so "no trades" stays distinct from "not given".
  if (m.contains("trades_list") && !m["trades_list"].is_none()) {
    o.trades_list.emplace();
    for (nb::handle t : m["trades_list"])
      o.trades_list->push_back(core::from_dict<ledger::TradeRecord>(t));
  }
  return o;
}

// Sets the records in the dict's own order. The reader is a parameter so that orders can go
// through order_of. Keys have to be str, and d has to be a dict: the casts throw for anything
// else, None included.
template <class R, class Read>
ledger::OrderedMap<R> book_of(nb::handle d, Read read) {
  ledger::OrderedMap<R> book;
  for (auto [k, v] : nb::cast<nb::dict>(d)) book.set(nb::cast<std::string>(k), read(v));
  return book;
}

// The default reader of fill(): one plain signature, nb::handle to R, whose address can be taken
// as a function pointer.
template <class R>
R record_of(nb::handle d) {
  return core::from_dict<R>(d);
}

// Two overloads let fill() replace either kind of book with one call. A plain map is simply moved
// over.
template <class R>
void assign(ledger::OrderedMap<R>& book, ledger::OrderedMap<R> entries) {
  book = std::move(entries);
}
// An indexed book is replaced through its own assign() rather than by moving a map over it, so the
// book itself handles the change of records its indexes are built on.
template <class R, class... Index>
void assign(ledger::IndexedBook<R, Index...>& book, ledger::OrderedMap<R> entries) {
  book.assign(std::move(entries));
}

// Makes Python objects, so it needs the GIL: call it on what locked() returned, never inside
// locked().
template <class Rows>
nb::list rows_of(const Rows& rows) {
  nb::list out;
  for (const auto& r : rows) out.append(kernel::to_python(r));
  return out;
}

// A ledger shared with C++ code under data_lock. The methods that use locked() keep one split:
// Python objects are read or made with the GIL held and outside the lock, and the books are
// touched inside it without the GIL.
struct Books {
  ledger::Ledger books;
  // The texts of the files saved so far, kept between saves as the save thread keeps them.
  trader::ledger::BookTexts texts;

  // Runs f under data_lock. The GIL goes first, so waiting for the lock cannot block a holder that
  // needs the GIL to finish. On the way out the lock is dropped before the GIL is taken back. The
  // result is returned by value and made while the lock is still held. f must not touch Python
  // objects.
  template <class F>
  auto locked(F&& f) {
    nb::gil_scoped_release unlocked;
    std::lock_guard lk(books.data_lock);
    return f();
  }

  // Replaces a whole book with the records of a dict.
  template <class R, class Book>
  void fill(Book& book, nb::handle d, R (*read)(nb::handle) = &record_of<R>) {
    // The whole dict is read before the lock is taken, so a record that cannot be read throws here
    // and leaves the old book as it was.
    auto entries = book_of<R>(d, read);
    locked([&] { return assign(book, std::move(entries)), 0; });
  }
  void set_orders(nb::handle d) { fill<ledger::OrderRecord>(books.OrderDict, d, &order_of); }
  void set_trades(nb::handle d) { fill<ledger::TradeRecord>(books.TradeDict, d); }
  void set_instruments(nb::handle d) {
    fill<ledger::InstrumentRecord>(books.ProductPropertyDict, d);
  }
  void set_details(nb::handle d) {
    fill<ledger::PositionDetailRecord>(books.PositionDetailDict, d);
  }
  void set_combines(nb::handle d) {
    fill<ledger::CombineDetailRecord>(books.PositionCombineDetailDict, d);
  }
  // Puts one trade in beside those already there, where set_trades replaces the whole book.
  void set_trade(const std::string& k, nb::handle d) {
    auto t = core::from_dict<ledger::TradeRecord>(d);
    locked([&] { return books.TradeDict.set(k, std::move(t)), 0; });
  }
  // Rewrites the named fields of a stored order.
  void update_order(const std::string& k, nb::handle fields) {
    // Three steps: copy the order out under the lock, lay the fields over the copy with the GIL,
    // then store the copy under the lock again. The fields are Python objects, so they cannot be
    // read inside locked().
    auto o = locked([&] {
      const ledger::OrderRecord* stored = books.OrderDict.find(k);
      // An unknown key is a KeyError and adds no order. Throwing without the GIL works because
      // nb::key_error carries only text; the Python error is raised after locked() has unwound and
      // the GIL is back.
      if (!stored) throw nb::key_error(k.c_str());
      return *stored;
    });
    core::from_dict(fields, o);
    locked([&] { return books.OrderDict.set(k, std::move(o)), 0; });
  }
  // The order takes its trades, as the trade and order returns make it.
  void attach_trades(const std::string& order_id) {
    // attach_trades is given the same ledger that holds the order, so the change to the order and
    // its use of the ledger share one hold of the lock.
    locked([&] {
      return books.OrderDict.update(
          order_id, [&](ledger::OrderRecord& o) { trader::orders::attach_trades(books, o); });
    });
  }

  nb::dict orders() {
    // Copied under the lock, converted after it: to_python needs the GIL that locked() gives up.
    return kernel::to_python(locked([&] { return books.OrderDict.copy(); }));
  }
  nb::dict trades() {
    return kernel::to_python(locked([&] { return books.TradeDict.copy(); }));
  }

  // Handles a save signal as the save thread does, writing into folder, each file's text made
  // from the last one this ledger saved; returns the lines it would log.
  std::vector<std::string> save(const std::string& folder, const std::string& signal) {
    // The log callback runs without the GIL, so it gathers the lines in a C++ vector; they become
    // a Python list only after the return.
    std::vector<std::string> logged;
    const trader::ledger::BookFiles files(folder);
    nb::gil_scoped_release unlocked;
    trader::ledger::save_books(
        books, files, signal, [&](const std::string& text) { logged.push_back(text); }, texts);
    return logged;
  }
  // A table mirror's rows: "TradeData", "PositionDetailData", "PositionCombineDetailData" or
  // "OrderData".
  nb::list mirror(const std::string& name) {
    // Each branch copies its mirror under the lock, and rows_of converts the copy afterwards.
    // Names are matched exactly, so "orderData" ends in the KeyError below.
    if (name == "TradeData") return rows_of(locked([&] { return books.TradeData; }));
    if (name == "PositionDetailData")
      return rows_of(locked([&] { return books.PositionDetailData; }));
    if (name == "PositionCombineDetailData")
      return rows_of(locked([&] { return books.PositionCombineDetailData; }));
    if (name == "OrderData") return rows_of(locked([&] { return books.OrderData; }));
    throw nb::key_error(name.c_str());
  }
};

}  // namespace

void bind_lookups_test(nb::module_& parent) {
  nb::module_ m = parent.def_submodule("lookups", "the record lookups over a ledger of dicts");
  nb::class_<Books>(m, "Books")
      .def(nb::init<>())
      .def("set_orders", &Books::set_orders)
      .def("set_trades", &Books::set_trades)
      .def("set_instruments", &Books::set_instruments)
      .def("set_details", &Books::set_details)
      .def("set_combines", &Books::set_combines)
      .def("set_trade", &Books::set_trade)
      .def("update_order", &Books::update_order)
      .def("attach_trades", &Books::attach_trades)
      .def("orders", &Books::orders)
      .def("trades", &Books::trades)
      .def("save", &Books::save)
      .def("mirror", &Books::mirror)
      .def(
          "get_symbol_order",
          [](Books& b, nb::handle InstrumentID, nb::handle OrderStatus, nb::handle CombOffsetFlag,
             nb::handle Direction, nb::handle OrderMemo) {
            // The filters are passed on as Python handles, and none() lets None through, so the
            // lookup itself decides what each value means. It is called with the GIL held, which
            // reading those handles needs.
            return lookups_py::get_symbol_order(b.books, InstrumentID, OrderStatus, CombOffsetFlag,
                                                Direction, OrderMemo);
          },
          nb::arg("InstrumentID").none() = "", nb::arg("OrderStatus").none() = "",
          nb::arg("CombOffsetFlag").none() = "", nb::arg("Direction").none() = "",
          nb::arg("OrderMemo").none() = "")
      .def(
          "get_id_order",
          [](Books& b, nb::handle InstrumentID, nb::handle order_id, nb::handle OrderMemo) {
            // InstrumentID and order_id may be None but have no default, so a caller has to name
            // both; only OrderMemo can be left out.
            return lookups_py::get_id_order(b.books, InstrumentID, order_id, OrderMemo);
          },
          nb::arg("InstrumentID").none(), nb::arg("order_id").none(),
          nb::arg("OrderMemo").none() = "")
      .def(
          "get_symbol_trade",
          [](Books& b, nb::handle InstrumentID) {
            return lookups_py::get_symbol_trade(b.books, InstrumentID);
          },
          nb::arg("InstrumentID").none() = "")
      .def(
          "get_order_of_trade",
          [](Books& b, nb::handle trade_id) {
            return lookups_py::get_order_of_trade(b.books, trade_id);
          },
          nb::arg("trade_id").none())
      .def(
          "get_trade_of_order",
          [](Books& b, nb::handle order_id) {
            return lookups_py::get_trade_of_order(b.books, order_id);
          },
          nb::arg("order_id").none())
      .def(
          "sort_by_datetime_and_tradeid",
          [](Books& b, nb::handle data_list, nb::handle trade_or_pos) {
            // Both arguments must be given, and trade_or_pos may be None.
            return lookups_py::sort_by_datetime_and_tradeid(b.books, data_list, trade_or_pos);
          },
          nb::arg("data_list"), nb::arg("trade_or_pos").none());
}
