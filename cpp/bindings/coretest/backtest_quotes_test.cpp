// _coretest.backtest.QuoteBench: a backtest's books without a session, seeded as the backtest
// seeds them, taking replayed quotes one at a time as its quote thread does; and
// _coretest.backtest.spread_price.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bindings/coretest/backtest_seed.h"
#include "core/record_py.h"
#include "korvane/rules/backtest/backtest_funds.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/backtest/backtest_rates.h"
#include "korvane/rules/backtest/quote_take.h"
#include "korvane/rules/backtest/result_rows.h"
#include "korvane/rules/backtest/spread_price.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace bt = velmora::korvane::backtest;
namespace ledger = velmora::korvane::trader::ledger;

namespace {

// The switch has no default, so a compiler can warn when a new Fate is added without a name. The
// empty string after it answers a value outside the enumerators.
const char* fate_name(bt::QuoteTaken::Fate f) {
  switch (f) {
    case bt::QuoteTaken::Fate::dropped:
      return "dropped";
    case bt::QuoteTaken::Fate::skipped:
      return "skipped";
    case bt::QuoteTaken::Fate::stored:
      return "stored";
  }
  return "";
}

class QuoteBench {
 public:
  QuoteBench(nb::dict instruments, double balance) : rates_(books_.ProductPropertyDict) {
    // No guard is taken here, since seed_backtest locks the books itself and nothing else reads
    // them afterwards. There is no starting row either: this bench keeps no result rows.
    velmora::coretest::seed_backtest(books_, rates_, instruments, balance);
  }

  // Takes one replayed quote at the local time now (seconds since the epoch).
  nb::dict take(nb::handle quote, long long now) {
    auto q = core::from_dict<bt::BacktestQuote>(quote);
    // The clock is supplied by the test, not read from the system, so a replay gives the same
    // stamp on every run. The Python default of 0 means the epoch itself, not the current time.
    stamp_.set(static_cast<std::time_t>(now));
    std::lock_guard lk(books_.data_lock);
    // The quote is moved in, so q must not be read afterwards; what became of it is taken from t.
    // The moments, days and spreads persist between calls, so the answer can depend on the quotes
    // taken earlier.
    bt::QuoteTaken t =
        bt::take_quote(books_, moments_, rates_, days_, std::move(q), stamp_, spreads_);
    nb::dict d;
    d["fate"] = fate_name(t.fate);
    d["problem"] = t.problem;
    d["quote"] = core::to_python(t.quote);
    nb::list spreads;
    for (const auto& s : t.spreads) spreads.append(core::to_dict(s));
    d["spreads"] = spreads;
    // "marked" is present in every answer, but the four keys below exist just when it is True. A
    // test has to check it first, or reading "funds" of an unmarked quote raises KeyError.
    d["marked"] = t.marked.has_value();
    if (t.marked) {
      d["position"] = core::to_dict(t.marked->position);
      d["funds"] = core::to_dict(t.marked->funds);
      d["day_row"] = core::to_python(t.marked->day_row);
      d["chart"] = core::to_python(t.marked->chart);
    }
    return d;
  }

  nb::object stored(const std::string& id) {
    std::lock_guard lk(books_.data_lock);
    return core::to_python(bt::stored_quote(books_, moments_, id));
  }
  std::vector<std::string> stored_ids() {
    std::lock_guard lk(books_.data_lock);
    std::vector<std::string> out;
    for (const auto& [id, q] : books_.Quote) out.push_back(id);
    return out;
  }
  // As the request dispatcher serves an unsubscription: the quote leaves the book, and the
  // instrument's later quotes are dropped.
  void unsubscribe(const std::string& id) {
    // One guard covers both steps, so no other holder of data_lock can see the quote gone while
    // the id is not yet in UnsubQuote. The id is appended without a search, so unsubscribing twice
    // lists it twice.
    std::lock_guard lk(books_.data_lock);
    bt::forget_quote(books_, moments_, id);
    books_.UnsubQuote.push_back(id);
  }
  nb::object trading_day() {
    std::lock_guard lk(books_.data_lock);
    return core::to_python(books_.TradingDay);
  }
  void set_position(const std::string& id, nb::handle changes) {
    std::lock_guard lk(books_.data_lock);
    // Changes the stored record in place, which lets a test put a holding in the book before the
    // next take marks it.
    core::from_dict(changes, bt::position_of(books_, rates_, id));
  }

 private:
  // Declared before rates_, whose constructor is given a part of this ledger.
  ledger::Ledger books_;
  bt::BacktestRates rates_;
  bt::QuoteMomentBook moments_;
  bt::BacktestDays days_;
  velmora::korvane::trader::market::LocalStamp stamp_;
  velmora::korvane::trader::market::SpreadsByLeg spreads_;
};

// Works on two quote dicts alone, with no bench, books or lock. The legs are passed by position,
// so leg 1 must come first.
nb::dict spread_price(nb::handle quote_leg1, nb::handle quote_leg2) {
  return core::to_dict(bt::spread_price(core::from_dict<ledger::QuoteRecord>(quote_leg1),
                                        core::from_dict<ledger::QuoteRecord>(quote_leg2)));
}

}  // namespace

void bind_backtest_quotes_test(nb::module_& parent) {
  // The "backtest" submodule must already exist on parent; it is looked up here, not created.
  nb::module_ m = nb::borrow<nb::module_>(parent.attr("backtest"));
  nb::class_<QuoteBench>(m, "QuoteBench")
      .def(nb::init<nb::dict, double>(), nb::arg("instruments"), nb::arg("balance"))
      .def("take", &QuoteBench::take, nb::arg("quote"), nb::arg("now") = 0)
      .def("stored", &QuoteBench::stored)
      .def("stored_ids", &QuoteBench::stored_ids)
      .def("unsubscribe", &QuoteBench::unsubscribe)
      .def("trading_day", &QuoteBench::trading_day)
      .def("set_position", &QuoteBench::set_position);
  m.def("spread_price", &spread_price, nb::arg("quote_leg1"), nb::arg("quote_leg2"));
}
