#include "bindings/korvane/trader_books.h"

#include <nanobind/stl/string.h>

#include <mutex>
#include <utility>

#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/session/trader_api.h"

namespace nb = nanobind;
namespace books = velmora::korvane::trader::books;
using velmora::korvane::trader::OrderedMap;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

template <class R>
OrderedMap<R> book_from(nb::handle value) {
  OrderedMap<R> book;
  for (auto [k, v] : nb::cast<nb::dict>(value))
    book.set(nb::cast<std::string>(nb::str(k)), core::from_dict<R>(v));
  return book;
}

template <class R>
void add_book(std::map<std::string, BookGetter>& t, std::map<std::string, BookSetter>* s,
              const char* name, OrderedMap<R> books::Books::*book) {
  if (s) {
    (*s)[name] = [book](TraderApi& a, nb::handle v) {
      OrderedMap<R> b = book_from<R>(v);
      locked(a, [&] {
        a.*book = std::move(b);
        return 0;
      });
    };
    return;
  }
  t[name] = [book](TraderApi& a, nb::handle) {
    OrderedMap<R> copy = locked(a, [&] { return a.*book; });
    return nb::object(books::to_python(copy));
  };
}

template <class R>
void add_table(std::map<std::string, BookGetter>& t, const char* name,
               std::vector<R> books::Books::*rows) {
  t[name] = [rows](TraderApi& a, nb::handle) {
    std::vector<R> copy = locked(a, [&] { return a.*rows; });
    return books::to_table(copy);
  };
}

void add_books(std::map<std::string, BookGetter>& t, std::map<std::string, BookSetter>* s) {
  using B = books::Books;
  add_book(t, s, "_ProductPropertyDict", &B::ProductPropertyDict);
  add_book(t, s, "_PositionDict", &B::PositionDict);
  add_book(t, s, "_PositionDetailDict", &B::PositionDetailDict);
  add_book(t, s, "_PositionCombineDetailDict", &B::PositionCombineDetailDict);
  add_book(t, s, "_OrderDict", &B::OrderDict);
  add_book(t, s, "_TradeDict", &B::TradeDict);
  add_book(t, s, "_DepthMarketData", &B::DepthMarketData);
  add_book(t, s, "_CombInstrumentIDs", &B::CombInstrumentIDs);
}

}  // namespace

void add_books_getters(std::map<std::string, BookGetter>& t) {
  add_books(t, nullptr);
  using B = books::Books;
  add_table(t, "_ProductPropertyData", &B::ProductPropertyData);
  add_table(t, "_AccountData", &B::AccountData);
  add_table(t, "_PositionData", &B::PositionData);
  add_table(t, "_PositionDetailData", &B::PositionDetailData);
  add_table(t, "_PositionCombineDetailData", &B::PositionCombineDetailData);
  add_table(t, "_OrderData", &B::OrderData);
  add_table(t, "_TradeData", &B::TradeData);
  t["_AccountDict"] = [](TraderApi& a, nb::handle) {
    books::AccountRecord copy = locked(a, [&] { return a.AccountDict; });
    return nb::object(books::to_python(copy));
  };
  // The trading day exists once a login answer gave it.
  t["TradingDay"] = [](TraderApi& a, nb::handle) {
    std::optional<std::string> day = locked(a, [&] { return a.TradingDay; });
    if (!day) throw nb::attribute_error("'TraderApi' object has no attribute 'TradingDay'");
    return nb::object(nb::str(day->data(), day->size()));
  };
}

void add_books_setters(std::map<std::string, BookSetter>& t) {
  std::map<std::string, BookGetter> unused;
  add_books(unused, &t);
  t["_AccountDict"] = [](TraderApi& a, nb::handle v) {
    books::AccountRecord r = core::from_dict<books::AccountRecord>(v);
    locked(a, [&] {
      a.AccountDict = std::move(r);
      return 0;
    });
  };
  t["TradingDay"] = [](TraderApi& a, nb::handle v) {
    std::string day = nb::cast<std::string>(v);
    locked(a, [&] {
      a.TradingDay = std::move(day);
      return 0;
    });
  };
}

}  // namespace velmora::bindings
