// Test access to the trade-return processing over its own books and a recording desk, without a
// session: every log line, push, query and save signal is kept in the order it was made.
#include <nanobind/nanobind.h>
#include <nanobind/stl/function.h>
#include <nanobind/stl/string.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "core/record_py.h"
#include "ctp/constants.h"
#include "korvane/rules/fills/trade_processing.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/trade_reach.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace acc = velmora::korvane::trader::accounting;
namespace answers = velmora::korvane::trader::answers;
namespace ledger = velmora::korvane::trader::ledger;
namespace fills = velmora::korvane::trader::fills;

namespace {

// Stands in for the session behind the trade-return processing. The four calls that report
// something, log, push, query and save_trades, each append one tuple to a shared Python list. The
// calls that ask for something get fixed or empty answers, apart from a counter for ids and the
// two fields a test can set. TradeReturnsProbe below joins this desk to its own books: a test
// fills the books, hands trades in, then reads back both the books and the list.
class RecordingTradeDesk final : public fills::TradeDesk {
 public:
  // Answered by order_wait() at each call, so a change applies from the next call on.
  double wait = 0.0;
  fills::DetailLoad load;
  // Each entry is a tuple whose first item names its kind: "log", "push", "query" or "save".
  // Appending touches Python objects, so the GIL must be held whenever the processing calls the
  // desk.
  nb::list calls;

  void log(const std::string& text, bool print) override {
    calls.append(nb::make_tuple("log", text, print));
  }
  void push(answers::Event e) override {
    // Positions and trades are recorded by their keys only, while an account is recorded with its
    // fields. A test that needs a position's or trade's values must read them from the books.
    std::visit(
        [&](const auto& ev) {
          using T = std::decay_t<decltype(ev)>;
          // The test must be if constexpr: the lambda is instantiated for each event type, and
          // ev.pos would not compile for a type without that member.
          if constexpr (std::is_same_v<T, answers::PositionsEvent>) {
            nb::list ids;
            for (const auto& [k, p] : ev.pos) ids.append(nb::str(k.c_str()));
            calls.append(nb::make_tuple("push", "pos", ids));
          } else if constexpr (std::is_same_v<T, answers::AccountEvent>) {
            calls.append(nb::make_tuple("push", "account", core::to_dict(ev.account)));
          } else if constexpr (std::is_same_v<T, answers::TradesEvent>) {
            nb::list ids;
            for (const auto& [k, t] : ev.trade) ids.append(nb::str(k.c_str()));
            calls.append(nb::make_tuple("push", "trade", ids));
          } else {
            calls.append(nb::make_tuple("push", "other"));
          }
        },
        e);
  }
  void query(const std::string& reqfuncname, const std::string& InstrumentID) override {
    calls.append(nb::make_tuple("query", reqfuncname, InstrumentID));
  }
  void save_trades() override { calls.append(nb::make_tuple("save", "trade")); }
  std::string front_session() override { return "1_2"; }
  // Counts up before use, so a new desk gives "1", then "2"; each probe has its own count.
  std::string next_com_trade_id() override { return std::to_string(++com_trade_ids_); }
  acc::PositionTerms position_rates(const std::string&) override { return {}; }
  ledger::PositionRecord fresh_position(const std::string&) override { return {}; }
  double option_margin(const ledger::TradeRecord&) override { return 0.0; }
  ledger::MarginRates cached_margin(const std::string&) override { return {}; }
  acc::FillCharges charges(const std::vector<ledger::TradeRecord>&) override { return {}; }
  double order_wait() override { return wait; }
  double order_poll() override { return 0.001; }
  bool stopping() override { return false; }
  fills::DetailLoad detail_load() override { return load; }

 private:
  int com_trade_ids_ = 0;
};

// Owns everything one test case needs, so two probes share no books, calls or ids.
struct TradeReturnsProbe {
  ledger::Ledger books;
  RecordingTradeDesk desk;
  // Must stay declared after books and desk: members are built in the order of declaration, and
  // this one is built from both.
  fills::TradeReturns returns{books, desk};

  explicit TradeReturnsProbe(double order_wait) { desk.wait = order_wait; }

  void set_instrument(nb::handle d) {
    auto r = core::from_dict<ledger::InstrumentRecord>(d);
    // Filed under the record's own InstrumentID, so the dict has to carry it; the other setters
    // take their key as an argument.
    books.ProductPropertyDict.set(r.InstrumentID, r);
  }
  void set_order(const std::string& order_id, nb::handle d) {
    auto r = core::from_dict<ledger::OrderRecord>(d);
    // The argument overrides any order_id in the dict, so the record and its key in the book
    // agree.
    r.order_id = order_id;
    books.OrderDict.set(order_id, r);
  }
  void set_detail(const std::string& key, nb::handle d) {
    // The key is used as given and not checked against the record's fields; a test must pass one
    // that matches them.
    books.PositionDetailDict.set(key, core::from_dict<ledger::PositionDetailRecord>(d));
  }
  void set_combine_detail(const std::string& key, nb::handle d) {
    books.PositionCombineDetailDict.set(key, core::from_dict<ledger::CombineDetailRecord>(d));
  }
  // Funds held from the broker, which a booked batch recomputes and pushes.
  void open_account() { books.AccountDict.ctp.emplace(); }
  void take(nb::handle trade, double receipt, std::uint64_t seq) {
    // The desk records into a Python list: the GIL stays held.
    returns.take(core::from_dict<ledger::TradeRecord>(trade), receipt, seq);
  }
  // A trade query's answer: the trade in the trade book, noted as that load brought it in.
  void load_trade(nb::handle trade, std::uint64_t answered_at, bool with_details) {
    auto r = core::from_dict<ledger::TradeRecord>(trade);
    // A type left unset, as NUL or a space, becomes the common one before the key is made, so
    // trade_key sees the completed record.
    if (r.TradeType == '\0' || r.TradeType == ' ')
      r.TradeType = velmora::ctp::THOST_FTDC_TRDT_Common;
    r.trade_id = ledger::trade_key(r);
    // A copy, because the record is moved into the book on the next line while the id is still
    // needed for the note after it.
    const std::string id = r.trade_id;
    books.TradeDict.set(id, std::move(r));
    ledger::note_trade_load(books.trade_reach, id, answered_at, with_details);
  }
  // Builds a new dict at each call, so a result taken before a step can be compared with one taken
  // after it.
  nb::dict trades() const {
    nb::dict out;
    for (const auto& [k, t] : books.TradeDict) out[nb::str(k.c_str())] = core::to_dict(t);
    return out;
  }
  nb::dict details() const {
    nb::dict out;
    for (const auto& [k, d] : books.PositionDetailDict) out[nb::str(k.c_str())] = core::to_dict(d);
    return out;
  }
  nb::dict combine_details() const {
    nb::dict out;
    for (const auto& [k, c] : books.PositionCombineDetailDict)
      out[nb::str(k.c_str())] = core::to_dict(c);
    return out;
  }
  // An order id that is not in the book gives None instead of an error.
  nb::object order(const std::string& order_id) const {
    const ledger::OrderRecord* o = books.OrderDict.find(order_id);
    return o ? nb::object(core::to_dict(*o)) : nb::none();
  }
};

}  // namespace

// The calls property hands out the desk's own list, not a copy: a test that clears it in place
// starts a new recording, and a list fetched earlier keeps growing.
void bind_trade_returns_test(nb::module_& parent) {
  nb::module_ m = parent.def_submodule(
      "trade_returns", "the trade-return processing over its own books and a recording desk");
  nb::class_<TradeReturnsProbe>(m, "TradeReturnsProbe")
      .def(nb::init<double>(), nb::arg("order_wait") = 0.0)
      .def("set_instrument", &TradeReturnsProbe::set_instrument)
      .def("set_order", &TradeReturnsProbe::set_order)
      .def("set_detail", &TradeReturnsProbe::set_detail)
      .def("set_combine_detail", &TradeReturnsProbe::set_combine_detail)
      .def("open_account", &TradeReturnsProbe::open_account)
      .def("set_trading_day",
           [](TradeReturnsProbe& p, const std::string& day) { p.books.TradingDay = day; })
      .def("clear_connection_books", [](TradeReturnsProbe& p) { p.books.clear_connection_books(); })
      .def("take", &TradeReturnsProbe::take, nb::arg("trade"), nb::arg("receipt") = 0.0,
           nb::arg("seq") = 0)
      .def("load_trade", &TradeReturnsProbe::load_trade, nb::arg("trade"),
           nb::arg("answered_at") = 0, nb::arg("with_details") = false)
      .def("set_detail_load",
           [](TradeReturnsProbe& p, std::uint64_t from, std::uint64_t to) {
             // Replaces both bounds at once; the desk gives them out from its next detail_load()
             // call.
             p.desk.load = {.from = from, .to = to};
           })
      .def("retry_parked", [](TradeReturnsProbe& p) { return p.returns.retry_parked(); })
      .def("take_reflected",
           [](TradeReturnsProbe& p, nb::handle trade) {
             // Takes the trade alone, with no receipt time or sequence number, unlike take.
             p.returns.take_reflected(core::from_dict<ledger::TradeRecord>(trade));
           })
      .def("forget_parked",
           [](TradeReturnsProbe& p, std::uint64_t loaded) {
             // A load whose queries went out and were answered just before `loaded`.
             const std::uint64_t last = loaded > 0 ? loaded - 1 : 0;
             // Both bounds are the same number: loaded = 5 gives 4 to 4. Zero stays 0, since
             // subtracting from an unsigned 0 would wrap to the largest value.
             p.returns.forget_parked({.from = last, .to = last});
           })
      .def_prop_ro("parked", [](const TradeReturnsProbe& p) { return p.returns.parked(); })
      .def_prop_ro("calls", [](const TradeReturnsProbe& p) { return p.desk.calls; })
      .def("trades", &TradeReturnsProbe::trades)
      .def("details", &TradeReturnsProbe::details)
      .def("combine_details", &TradeReturnsProbe::combine_details)
      .def("order", &TradeReturnsProbe::order);
}
