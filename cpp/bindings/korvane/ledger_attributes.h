// The books of a session's ledger as its Python attributes, for every session class that owns a
// ledger (a member `ledger`): each read is a fresh copy taken under data_lock, each write
// replaces a book whole.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "bindings/korvane/attribute_slots.h"
#include "core/gil.h"
#include "core/py_text.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::bindings {

// Runs f under the data_lock of the session's ledger and returns its copy, with the GIL let
// go while the lock is taken (lock order: data_lock, then the GIL).
template <class Session, class F>
auto locked(Session& api, F&& f) {
  velmora::core::GilUnlocked unlocked;
  std::lock_guard lk(api.ledger.data_lock);
  return f();
}

namespace ledger_attributes {

namespace ledger = korvane::trader::ledger;

template <class R>
ledger::OrderedMap<R> book_from(nb::handle value) {
  ledger::OrderedMap<R> book;
  for (auto [k, v] : nb::cast<nb::dict>(value))
    book.set(core::py_text(nb::str(k), "a book's key"), core::from_dict<R>(v));
  return book;
}

// The record type of a book, its entries as a map (for a copy), and the replacement of the whole
// book (an indexed book rebuilds its index).
template <class Book>
struct book_record;
template <class R>
struct book_record<ledger::OrderedMap<R>> {
  using type = R;
};
template <class R, class... Index>
struct book_record<ledger::IndexedBook<R, Index...>> {
  using type = R;
};

template <class R>
const ledger::OrderedMap<R>& entries_of(const ledger::OrderedMap<R>& book) {
  return book;
}
template <class R, class... Index>
ledger::OrderedMap<R> entries_of(const ledger::IndexedBook<R, Index...>& book) {
  return book.copy();
}

template <class R>
void replace(ledger::OrderedMap<R>& book, ledger::OrderedMap<R> entries) {
  book = std::move(entries);
}
template <class R, class... Index>
void replace(ledger::IndexedBook<R, Index...>& book, ledger::OrderedMap<R> entries) {
  book.assign(std::move(entries));
}

template <class S, class Book>
void add_book(std::map<std::string, AttrGetter<S>>* t, std::map<std::string, AttrSetter<S>>* s,
              const char* name, Book ledger::Ledger::*book) {
  using R = typename book_record<Book>::type;
  if (s) {
    (*s)[name] = [book](S& a, nb::handle v) {
      ledger::OrderedMap<R> b = book_from<R>(v);
      locked(a, [&] {
        replace(a.ledger.*book, std::move(b));
        return 0;
      });
    };
  }
  if (t) {
    (*t)[name] = [book](S& a, nb::handle) {
      ledger::OrderedMap<R> copy = locked(a, [&] { return entries_of(a.ledger.*book); });
      return nb::object(korvane::kernel::to_python(copy));
    };
  }
}

template <class S, class R>
void add_table(std::map<std::string, AttrGetter<S>>& t, const char* name,
               ledger::TableMirror<R> ledger::Ledger::*rows) {
  t[name] = [rows](S& a, nb::handle) {
    ledger::TableMirror<R> copy = locked(a, [&] { return a.ledger.*rows; });
    // Not rebuilt yet: a table without columns or rows.
    if (!copy.built()) return nb::module_::import_("polars").attr("DataFrame")();
    return korvane::kernel::to_table(copy.rows());
  };
}

template <class S>
void add_books(std::map<std::string, AttrGetter<S>>* t, std::map<std::string, AttrSetter<S>>* s) {
  using ledger::Ledger;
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

}  // namespace ledger_attributes

// The books, their table mirrors, the funds, the unsubscribed ids and the trading day (which
// exists once something set it; cls names the class in the error).
template <class S>
void add_ledger_getters(std::map<std::string, AttrGetter<S>>& t, const char* cls) {
  namespace la = ledger_attributes;
  using la::ledger::Ledger;
  la::add_books<S>(&t, nullptr);
  la::add_table<S>(t, "_ProductPropertyData", &Ledger::ProductPropertyData);
  la::add_table<S>(t, "_AccountData", &Ledger::AccountData);
  la::add_table<S>(t, "_PositionData", &Ledger::PositionData);
  la::add_table<S>(t, "_PositionDetailData", &Ledger::PositionDetailData);
  la::add_table<S>(t, "_PositionCombineDetailData", &Ledger::PositionCombineDetailData);
  la::add_table<S>(t, "_OrderData", &Ledger::OrderData);
  la::add_table<S>(t, "_TradeData", &Ledger::TradeData);
  t["_AccountDict"] = [](S& a, nb::handle) {
    la::ledger::AccountRecord copy = locked(a, [&] { return a.ledger.AccountDict; });
    return nb::object(korvane::kernel::to_python(copy));
  };
  t["_UnsubQuote"] = [](S& a, nb::handle) {
    auto ids = locked(a, [&] { return a.ledger.UnsubQuote; });
    nb::set s;
    for (const auto& id : ids) s.add(nb::str(id.c_str()));
    return nb::object(s);
  };
  t["TradingDay"] = [cls = std::string(cls)](S& a, nb::handle) {
    std::optional<std::string> day = locked(a, [&] { return a.ledger.TradingDay; });
    if (!day)
      throw nb::attribute_error(("'" + cls + "' object has no attribute 'TradingDay'").c_str());
    return nb::object(nb::str(day->data(), day->size()));
  };
}

template <class S>
void add_ledger_setters(std::map<std::string, AttrSetter<S>>& t) {
  namespace la = ledger_attributes;
  la::add_books<S>(nullptr, &t);
  t["_AccountDict"] = [](S& a, nb::handle v) {
    la::ledger::AccountRecord r = core::from_dict<la::ledger::AccountRecord>(v);
    locked(a, [&] {
      a.ledger.AccountDict = std::move(r);
      return 0;
    });
  };
  t["TradingDay"] = [](S& a, nb::handle v) {
    std::string day = core::py_text(v, "TradingDay");
    locked(a, [&] {
      a.ledger.TradingDay = std::move(day);
      return 0;
    });
  };
}

}  // namespace velmora::bindings
