#include "bindings/korvane/trader_books.h"

#include <nanobind/stl/string.h>

#include <any>
#include <mutex>
#include <utility>

#include "korvane/trader/books/calendar.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/requests/outcomes.h"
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
               velmora::korvane::trader::TableMirror<R> books::Books::*rows) {
  t[name] = [rows](TraderApi& a, nb::handle) {
    velmora::korvane::trader::TableMirror<R> copy = locked(a, [&] { return a.*rows; });
    // Not rebuilt yet: a table without columns or rows.
    if (!copy.built()) return nb::module_::import_("polars").attr("DataFrame")();
    return books::to_table(static_cast<const std::vector<R>&>(copy));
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

namespace {

// The Python form of a result handed back to a waiting caller.
template <class... R>
nb::object result_form(const std::any& r) {
  nb::object out = nb::none();
  ((out.is_none() && std::any_cast<R>(&r) ? (out = books::to_python(*std::any_cast<R>(&r)), 0)
                                          : 0),
   ...);
  return out;
}

}  // namespace

void bind_books_hooks(nb::module_& m) {
  nb::module_ h = m.def_submodule("_books", "The calendar rules of the instrument book.");
  h.def("cache_is_stale", &books::cache_is_stale, nb::arg("mtime"), nb::arg("now"));
  h.def("price_decimals", &books::price_decimals, nb::arg("tick"));
  h.def(
      "expiry_of",
      [](const std::string& ExpireDate, double now) {
        books::Expiry e = books::expiry_of(ExpireDate, static_cast<std::time_t>(now));
        return nb::make_tuple(e.expire_rest_days, e.pre_expire_days, e.last_day_pre_expire_month);
      },
      nb::arg("ExpireDate"), nb::arg("now"));
  // What the caller waiting on request n receives, or None after timeout seconds.
  h.def(
      "take_result",
      [](nb::handle api, int n, double timeout) {
        std::optional<std::any> r;
        {
          nb::gil_scoped_release unlocked;
          r = velmora::korvane::trader::requests::outcomes(*nb::inst_ptr<TraderApi>(api))
                  .wait_result(n, timeout);
        }
        if (!r) return nb::object(nb::none());
        return result_form<books::AccountRecord, books::SnapshotQuote, books::MarginRates,
                           books::CommissionRates, books::OptionTradeCost,
                           books::OptionCommRates>(*r);
      },
      nb::arg("api"), nb::arg("nRequestID"), nb::arg("timeout"));
  // The sender's outcome for the caller waiting on request n: True, False, or None when
  // none came within timeout seconds.
  h.def(
      "take_outcome",
      [](nb::handle api, int n, double timeout) {
        using velmora::korvane::trader::requests::Outcome;
        Outcome o;
        {
          nb::gil_scoped_release unlocked;
          o = velmora::korvane::trader::requests::outcomes(*nb::inst_ptr<TraderApi>(api))
                  .wait_outcome(n, timeout);
        }
        if (o == Outcome::TimedOut) return nb::object(nb::none());
        return nb::object(nb::bool_(o == Outcome::Success));
      },
      nb::arg("api"), nb::arg("nRequestID"), nb::arg("timeout"));
}

}  // namespace velmora::bindings
