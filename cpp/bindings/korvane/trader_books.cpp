/*
 * Fills the two name-to-closure maps behind the session's ledger attributes: books, tables, the
 * account record and the trading day. A getter copies the C++ value inside locked() and builds the
 * Python object once data_lock is free and the GIL is held again. A setter goes the other way: it
 * converts the Python value first, then swaps the result in under the lock. Python objects are
 * thus never touched while the GIL is let go, and readers never hold a reference into the ledger.
 */
#include "bindings/korvane/trader_books.h"

#include <nanobind/stl/string.h>

#include <mutex>
#include <utility>

#include "korvane/desk/py_forms.h"
#include "korvane/trader/session/trader_api.h"

namespace nb = nanobind;
namespace desk = velmora::korvane::desk;
namespace trader = velmora::korvane::trader;
namespace ledger = velmora::korvane::trader::ledger;
using ledger::Ledger;
using ledger::OrderedMap;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

// The whole dict is converted before the caller takes data_lock, so an entry that from_dict
// rejects raises while the session's book is still untouched. A value that is not a dict fails in
// the cast.
template <class R>
OrderedMap<R> book_from(nb::handle value) {
  OrderedMap<R> book;
  // Keys go through str(), so a key 5 is stored as "5", and the keys 5 and "5" of one dict reach
  // set() under the same text.
  for (auto [k, v] : nb::cast<nb::dict>(value))
    book.set(nb::cast<std::string>(nb::str(k)), core::from_dict<R>(v));
  return book;
}

// The record type of a book, its entries as a map (for a copy), and the
// replacement of the whole book (an indexed book rebuilds its index).
template <class Book>
struct book_record;
template <class R>
struct book_record<OrderedMap<R>> {
  using type = R;
};
template <class R, class Index>
struct book_record<ledger::IndexedBook<R, Index>> {
  using type = R;
};

// Returns a reference into the live book, so it is valid only while data_lock is held.
template <class R>
const OrderedMap<R>& entries_of(const OrderedMap<R>& book) {
  return book;
}
template <class R, class Index>
const OrderedMap<R>& entries_of(const ledger::IndexedBook<R, Index>& book) {
  return book.entries();
}

template <class R>
void replace(OrderedMap<R>& book, OrderedMap<R> entries) {
  book = std::move(entries);
}
template <class R, class Index>
void replace(ledger::IndexedBook<R, Index>& book, OrderedMap<R> entries) {
  book.assign(std::move(entries));
}

// A book of the ledger as an attribute: a read gives a fresh copy, a write
// replaces the book.
template <class Book>
void add_book(std::map<std::string, BookGetter>& t, std::map<std::string, BookSetter>* s,
              const char* name, Book Ledger::*book) {
  using R = typename book_record<Book>::type;
  // One list of names serves both directions: with s given only the setter is registered and t
  // stays untouched, otherwise only the getter.
  if (s) {
    (*s)[name] = [book](TraderApi& a, nb::handle v) {
      OrderedMap<R> b = book_from<R>(v);
      locked(a, [&] {
        replace(a.ledger.*book, std::move(b));
        return 0;
      });
    };
    return;
  }
  t[name] = [book](TraderApi& a, nb::handle) {
    // The lambda's plain return type drops the reference from entries_of, so the copy is made
    // inside the lock. Returning a reference would move the copying to after the unlock.
    OrderedMap<R> copy = locked(a, [&] { return entries_of(a.ledger.*book); });
    return nb::object(desk::to_python(copy));
  };
}

template <class R>
void add_table(std::map<std::string, BookGetter>& t, const char* name,
               ledger::TableMirror<R> Ledger::*rows) {
  t[name] = [rows](TraderApi& a, nb::handle) {
    ledger::TableMirror<R> copy = locked(a, [&] { return a.ledger.*rows; });
    // Not rebuilt yet: a table without columns or rows.
    if (!copy.built()) return nb::module_::import_("polars").attr("DataFrame")();
    // The copy is passed as its underlying vector of rows, with the lock already free.
    return trader::to_table(static_cast<const std::vector<R>&>(copy));
  };
}

void add_books(std::map<std::string, BookGetter>& t, std::map<std::string, BookSetter>* s) {
  add_book(t, s, "_ProductPropertyDict", &Ledger::ProductPropertyDict);
  add_book(t, s, "_PositionDict", &Ledger::PositionDict);
  add_book(t, s, "_PositionDetailDict", &Ledger::PositionDetailDict);
  add_book(t, s, "_PositionCombineDetailDict", &Ledger::PositionCombineDetailDict);
  add_book(t, s, "_OrderDict", &Ledger::OrderDict);
  add_book(t, s, "_TradeDict", &Ledger::TradeDict);
  add_book(t, s, "_DepthMarketData", &Ledger::DepthMarketData);
  add_book(t, s, "_CombInstrumentIDs", &Ledger::CombInstrumentIDs);
  add_book(t, s, "_Quote", &Ledger::Quote);
  add_book(t, s, "_Position", &Ledger::Position);
}

}  // namespace

// The tables are registered here only and get no setter in add_books_setters.
void add_books_getters(std::map<std::string, BookGetter>& t) {
  add_books(t, nullptr);
  add_table(t, "_ProductPropertyData", &Ledger::ProductPropertyData);
  add_table(t, "_AccountData", &Ledger::AccountData);
  add_table(t, "_PositionData", &Ledger::PositionData);
  add_table(t, "_PositionDetailData", &Ledger::PositionDetailData);
  add_table(t, "_PositionCombineDetailData", &Ledger::PositionCombineDetailData);
  add_table(t, "_OrderData", &Ledger::OrderData);
  add_table(t, "_TradeData", &Ledger::TradeData);
  t["_AccountDict"] = [](TraderApi& a, nb::handle) {
    ledger::AccountRecord copy = locked(a, [&] { return a.ledger.AccountDict; });
    return nb::object(desk::to_python(copy));
  };
  // The trading day exists once a login answer gave it.
  t["TradingDay"] = [](TraderApi& a, nb::handle) {
    std::optional<std::string> day = locked(a, [&] { return a.ledger.TradingDay; });
    // Python's hasattr and getattr with a default read an AttributeError as a missing attribute,
    // which another exception type would not give.
    if (!day) throw nb::attribute_error("'TraderApi' object has no attribute 'TradingDay'");
    return nb::object(nb::str(day->data(), day->size()));
  };
}

void add_books_setters(std::map<std::string, BookSetter>& t) {
  // add_books needs a getter map by reference; it stays empty because a setter map is passed.
  std::map<std::string, BookGetter> unused;
  add_books(unused, &t);
  t["_AccountDict"] = [](TraderApi& a, nb::handle v) {
    ledger::AccountRecord r = core::from_dict<ledger::AccountRecord>(v);
    locked(a, [&] {
      a.ledger.AccountDict = std::move(r);
      return 0;
    });
  };
  t["TradingDay"] = [](TraderApi& a, nb::handle v) {
    std::string day = nb::cast<std::string>(v);
    locked(a, [&] {
      a.ledger.TradingDay = std::move(day);
      return 0;
    });
  };
}

}  // namespace velmora::bindings
