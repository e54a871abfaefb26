// _coretest.backtest.Bench: a backtest's books without a session, seeded from instrument dicts
// and a starting balance as the backtest seeds them, with its fills, its marking of quotes and
// its rates. A refusal is answered as its message with an empty time stamp and the request's
// text written as "REQ".
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bindings/coretest/backtest_seed.h"
#include "core/record_py.h"
#include "korvane/rules/backtest/backtest_funds.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/backtest/backtest_rates.h"
#include "korvane/rules/backtest/backtest_order_entry.h"
#include "korvane/rules/backtest/quote_marking.h"
#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/trade_commission.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace bt = velmora::korvane::backtest;
namespace ledger = velmora::korvane::trader::ledger;
namespace accounting = velmora::korvane::trader::accounting;

namespace {

// Reads one key of a request dict, treating an absent key and an explicit None alike. For an int,
// {} and {"Volume": None} both give 0 unless the caller passes another fallback. Use it where that
// fallback cannot be mistaken for a real value.
template <class T>
T field(nb::dict d, const char* name, T otherwise = T{}) {
  if (!d.contains(name) || d[name].is_none()) return otherwise;
  T v{};
  core::from_python(d[name], v, name);
  return v;
}

class Bench {
 public:
  Bench(nb::dict instruments, double balance) : rates_(books_.ProductPropertyDict) {
    // seed_backtest takes data_lock itself, so it must finish before the guard below is taken. The
    // starting row comes after it because it is computed from the funds that seeding puts in
    // AccountDict.
    velmora::coretest::seed_backtest(books_, rates_, instruments, balance);
    std::lock_guard lk(books_.data_lock);
    rows_.push_back(bt::starting_row(books_.AccountDict));
  }

  // Stores the quote under the InstrumentID inside the record and does no marking; positions and
  // funds are left alone until tick or an order uses the quote.
  void quote(nb::handle d) {
    std::lock_guard lk(books_.data_lock);
    auto q = core::from_dict<ledger::QuoteRecord>(d);
    books_.Quote.set(q.InstrumentID, q);
  }

  // req: the request's words, its TradingDay and ctp_datetime (the signal quote's); LimitPrice
  // None for a market order.
  nb::object insert_order(nb::dict req) {
    // The request is fully converted before data_lock is taken, so a value of the wrong type
    // raises before the books, counters or rows are touched.
    bt::BacktestOrder order;
    entry_ticket(req, order.ticket);
    order.TradingDay = field<std::string>(req, "TradingDay");
    order.ctp_datetime = field<core::DateTime>(req, "ctp_datetime");
    std::lock_guard lk(books_.data_lock);
    // The counters and days are members, so successive orders on one Bench continue from each
    // other. book_quotes reads the books and is therefore called with the lock held.
    bt::OrderOutcome out =
        bt::insert_order(books_, rates_, counters_, days_, order, accounting::book_quotes(books_));
    // A refusal returns here as a string, before rows_ is extended, so a refused order adds no
    // result row. A fill returns a dict, so a test can tell the two apart by type.
    if (auto* refused = std::get_if<velmora::korvane::trader::entry::Refusal>(&out))
      return nb::str(refused->message("", "REQ").c_str());
    const bt::Fill& f = std::get<bt::Fill>(out);
    rows_.push_back(f.row);
    nb::dict d;
    d["order"] = core::to_dict(f.order);
    d["trade"] = core::to_dict(f.trade);
    // True when the order's own trade list holds exactly one trade and it is this fill's. No list,
    // an empty list, two trades or a different trade_id all give False; the tests run left to
    // right, so front() is never called on an empty list.
    d["listed"] = f.order.trades_list && f.order.trades_list->size() == 1 &&
                  f.order.trades_list->front().trade_id == f.trade.trade_id;
    // outcome is read without a test, here and on the next line, so an order inside a Fill must
    // carry one.
    d["win"] = core::to_python(f.order.outcome->win);
    d["profit"] = f.order.outcome->profit;
    d["commission"] = f.commission;
    d["position"] = core::to_dict(f.position);
    d["funds"] = core::to_dict(f.funds);
    d["row"] = core::to_dict(f.row);
    d["chart"] = core::to_dict(f.chart);
    return d;
  }

  // Stores the quote, then marks it at the moment `datetime`.
  nb::object tick(nb::handle quote_dict, nb::handle datetime) {
    // quote locks data_lock for itself and releases it on return, so it has to be called before
    // the guard below. Storing and marking are thus two separate locked steps.
    quote(quote_dict);
    core::DateTime at;
    core::from_python(datetime, at, "datetime");
    std::lock_guard lk(books_.data_lock);
    auto q = core::from_dict<ledger::QuoteRecord>(quote_dict);
    std::optional<bt::MarkedQuote> m =
        bt::mark_quote(books_, rates_, days_, q.InstrumentID, q.TradingDay, at);
    // None means nothing was marked, yet the quote has already been stored and stays in the book.
    if (!m) return nb::none();
    nb::dict d;
    d["position"] = core::to_dict(m->position);
    d["funds"] = core::to_dict(m->funds);
    d["day_row"] = core::to_python(m->day_row);
    d["chart"] = core::to_python(m->chart);
    // A result row is added just when the mark produced a day row; other ticks leave rows_ as it
    // was.
    if (m->day_row) rows_.push_back(*m->day_row);
    return d;
  }

  nb::dict position(const std::string& id) {
    std::lock_guard lk(books_.data_lock);
    return core::to_dict(bt::position_of(books_, rates_, id));
  }
  // Changes the given keys of a stored position record.
  void set_position(const std::string& id, nb::handle changes) {
    std::lock_guard lk(books_.data_lock);
    // This form of from_dict writes into an existing record. position_of returns the stored record
    // by reference, so keys absent from changes keep their values.
    core::from_dict(changes, bt::position_of(books_, rates_, id));
  }
  nb::dict funds() {
    std::lock_guard lk(books_.data_lock);
    return core::to_dict(books_.AccountDict);
  }
  void set_funds(nb::handle changes) {
    std::lock_guard lk(books_.data_lock);
    core::from_dict(changes, bt::funds_fields(books_.AccountDict));
  }
  // Rows come in the order they arose, starting with the one made at construction. A new Bench
  // with one fill and then one tick that gives a day row returns three. No lock is taken because
  // rows_ belongs to the Bench, not to the ledger.
  nb::list rows() {
    nb::list out;
    for (const auto& r : rows_) out.append(core::to_dict(r));
    return out;
  }
  nb::tuple counters() { return nb::make_tuple(counters_.OrderRef, counters_.nRequestID); }
  nb::tuple days() {
    return nb::make_tuple(core::to_python(days_.marked), core::to_python(days_.volumes));
  }
  std::vector<std::string> trade_ids() {
    std::lock_guard lk(books_.data_lock);
    std::vector<std::string> out;
    for (const auto& [k, t] : books_.TradeDict) out.push_back(k);
    return out;
  }
  // The commission lookups over the trade book, with the backtest's rates.
  double trade_commission(const std::string& InstrumentID, const std::string& TradeID) {
    std::lock_guard lk(books_.data_lock);
    // The rule takes a sequence of trades while the ledger keeps them by key, so the records are
    // copied out in the book's order, under the lock.
    std::vector<ledger::TradeRecord> book;
    for (const auto& [k, t] : books_.TradeDict) book.push_back(t);
    // Kept as a named local so that it outlives the lookup taken from it for the call below.
    accounting::InstrumentCopies instruments(books_);
    return accounting::trade_commission(book, {InstrumentID, TradeID, ""}, instruments.lookup(),
                                        rates_);
  }

  // Asks the same rates_ object that orders and marks are given, so a test can compare a fill's
  // commission with the rates behind it.
  nb::dict commission(const std::string& id) { return core::to_dict(rates_.commission(id)); }
  nb::dict margin(const std::string& id) { return core::to_dict(rates_.margin(id)); }
  nb::dict option_commission(const std::string& id) {
    return core::to_dict(rates_.option_commission(id));
  }
  nb::dict option_trade_cost(const std::string& id, double price) {
    return core::to_dict(rates_.option_trade_cost(id, price));
  }

 private:
  static void entry_ticket(nb::dict req, velmora::korvane::trader::entry::OrderTicket& t) {
    t.InstrumentID = field<std::string>(req, "InstrumentID");
    t.ExchangeID = field<std::string>(req, "ExchangeID");
    t.Direction = field<std::string>(req, "Direction");
    t.Offset = field<std::string>(req, "Offset");
    t.Volume = field<int>(req, "Volume");
    // Not read through field alone, because its fallback would turn a market order into a limit
    // order at 0.0. With None or no key, LimitPrice keeps the default of OrderTicket; with 0.0
    // given, it is set to 0.0.
    if (req.contains("LimitPrice") && !req["LimitPrice"].is_none())
      t.LimitPrice = field<double>(req, "LimitPrice");
  }

  // Must stay above rates_, which is constructed from this ledger's ProductPropertyDict; members
  // are built in declaration order, whatever the initialiser list says.
  ledger::Ledger books_;
  bt::BacktestRates rates_;
  bt::OrderCounters counters_;
  bt::BacktestDays days_;
  std::vector<bt::ResultRow> rows_;
};

}  // namespace

void bind_backtest_fills_test(nb::module_& parent) {
  // Borrows the submodule that bind_backtest_report_test creates, so that function has to run
  // first; otherwise the attribute lookup raises AttributeError.
  nb::module_ m = nb::borrow<nb::module_>(parent.attr("backtest"));
  nb::class_<Bench>(m, "Bench")
      .def(nb::init<nb::dict, double>(), nb::arg("instruments"), nb::arg("balance"))
      .def("quote", &Bench::quote)
      .def("insert_order", &Bench::insert_order)
      .def("tick", &Bench::tick)
      .def("position", &Bench::position)
      .def("set_position", &Bench::set_position)
      .def("funds", &Bench::funds)
      .def("set_funds", &Bench::set_funds)
      .def("rows", &Bench::rows)
      .def("counters", &Bench::counters)
      .def("days", &Bench::days)
      .def("trade_ids", &Bench::trade_ids)
      .def("trade_commission", &Bench::trade_commission, nb::arg("InstrumentID"),
           nb::arg("TradeID") = "")
      .def("commission", &Bench::commission)
      .def("margin", &Bench::margin)
      .def("option_commission", &Bench::option_commission)
      .def("option_trade_cost", &Bench::option_trade_cost);
}
