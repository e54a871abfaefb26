// velmora.paper: control of the paper exchange for tests and the demo.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/thosttraderapi/bind_record.h"
#include "core/gil.h"
#include "core/python_attach.h"
#include "ctp/constants.h"
#include "ctp/paper/api_face.h"
#include "ctp/paper/exchange.h"
#include "ctp/trader_api.h"

namespace nb = nanobind;
using namespace velmora::ctp;
using namespace velmora::ctp::paper;
using velmora::bindings::record_from_python;

namespace {

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

// Records are given as record objects or as dicts of their fields.
template <class R>
std::vector<R> records(nb::handle items) {
  // Needs the GIL throughout. The first item that does not read throws, so the caller gets the
  // complete vector or nothing.
  std::vector<R> out;
  for (nb::handle h : items) out.push_back(record_from_python<R>(h));
  return out;
}

// The match is exact: "Trader" raises ValueError in Python like any other word but the two.
FrontKind kind_of(const std::string& front) {
  if (front == "trader") return FrontKind::trader;
  if (front == "md") return FrontKind::md;
  throw nb::value_error("front is \"trader\" or \"md\"");
}

// The Python face of an exchange: owns it, closes it when dropped.
struct PyExchange {
  // A copy of PyExchange would share this pointer, and the first of the two to be destroyed would
  // close the exchange for both.
  std::shared_ptr<Exchange> ex;
  // Other Python threads can run while close() works. The guard ends with the destructor's body,
  // so the GIL is held again when ex itself is released. ex must not be null here; __init__ sets
  // it in the expression that builds the object.
  ~PyExchange() {
    velmora::core::GilUnlocked unlocked;
    ex->close();
  }
};

// Takes the directive by value, so its text belongs to no Python object once the GIL is dropped.
// Successive calls push in call order, whatever the kinds.
void directive(PyExchange& p, OrderDirective d) {
  velmora::core::GilUnlocked unlocked;
  p.ex->push_order_directive(d);
}

// Loads records read from Python into the exchange without the GIL.
template <class R, class F>
void load(PyExchange& p, nb::handle items, F&& f) {
  // Reading touches Python objects, so it is finished before the GIL is dropped. If one record
  // does not read, f is not called and the exchange is given none of them.
  auto v = records<R>(items);
  // Declared after v, so the GIL is back before v is destroyed. f runs without it and must not
  // touch Python objects.
  velmora::core::GilUnlocked unlocked;
  f(*p.ex, v);
}

// Needs the GIL, as it creates Python objects. Each gets its own copy, because the vector's
// elements go away with the vector.
template <class R>
nb::list to_list(const std::vector<R>& v) {
  nb::list out;
  for (const auto& r : v) out.append(nb::cast(r, nb::rv_policy::copy));
  return out;
}

// NaN marks an absent price, since zero or a negative number could be meant as one. The test is
// for presence, not value: 0.0 comes back as 0.0, None as NaN.
double price_or_nan(std::optional<double> price) {
  return price ? *price : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

NB_MODULE(paper, m) {
  velmora::core::attach_python();
  // Has the record classes registered before they are needed. Without them the casts in funds()
  // and to_list would find no Python type.
  nb::module_::import_("velmora.libs.thosttraderapi");
  m.doc() = "The paper exchange: simulated trading and market-data fronts for tests and the demo.";

  // Has no __init__ here: scripts get a Front from open_trader_front or open_md_front. Dropping
  // and restoring go through the front's exchange, with the front itself as argument.
  nb::class_<Front>(m, "Front")
      .def_prop_ro("address", &Front::address)
      .def_prop_ro("port", &Front::port)
      .def_prop_ro("kind",
                   [](const Front& f) { return f.kind() == FrontKind::trader ? "trader" : "md"; })
      .def(
          "drop_connections",
          [](std::shared_ptr<Front> f, int reason, bool reconnect) {
            // When exchange() gives null the call does nothing and raises nothing.
            if (auto ex = f->exchange()) ex->drop_connections(f, reason, reconnect);
          },
          nb::arg("reason") = kReasonNetworkReadFailed, nb::arg("reconnect") = true, release_gil(),
          "Ends every connection of this front with `reason`; with reconnect=False the front "
          "refuses connections until restore().")
      .def(
          "restore",
          [](std::shared_ptr<Front> f) {
            // As in drop_connections, a front without an exchange is left alone. The lambda uses
            // C++ objects only, so it can run wholly under release_gil.
            if (auto ex = f->exchange()) ex->restore(f);
          },
          release_gil())
      .def("close", &Front::close, release_gil());

  // Binds PyExchange rather than Exchange, so that dropping the Python object closes the exchange.
  // Methods that take records read them under the GIL and then drop it for the call into the
  // exchange; a call_guard would drop it before the lambda's body, too early for the reading.
  nb::class_<PyExchange>(m, "Exchange")
      .def(
          "__init__",
          [](PyExchange* self, std::string trading_day, int FrontID, int FTDPkgFreq, int QryFreq) {
            FrontSettings fs;
            fs.FrontID = FrontID;
            fs.FTDPkgFreq = FTDPkgFreq;
            fs.QryFreq = QryFreq;
            // Built in place in nanobind's storage. If the Exchange constructor throws, no
            // PyExchange exists, so the destructor, which needs ex, does not run.
            new (self) PyExchange{std::make_shared<Exchange>(std::move(trading_day), fs)};
          },
          nb::arg("trading_day"), nb::arg("FrontID") = 1, nb::arg("FTDPkgFreq") = 6,
          nb::arg("QryFreq") = 6)
      .def_prop_ro("trading_day", [](PyExchange& p) { return p.ex->trading_day(); })
      .def(
          "open_trader_front",
          [](PyExchange& p, int port) {
            // The guard ends as the lambda returns, so the GIL is held again when nanobind turns
            // the result into a Python object.
            velmora::core::GilUnlocked unlocked;
            return p.ex->open_front(FrontKind::trader, port);
          },
          nb::arg("port") = 0, "Opens a trading front listening on 127.0.0.1:port (0: any port).")
      .def(
          "open_md_front",
          [](PyExchange& p, int port) {
            velmora::core::GilUnlocked unlocked;
            return p.ex->open_front(FrontKind::md, port);
          },
          nb::arg("port") = 0, "Opens a market-data front listening on 127.0.0.1:port.")
      .def(
          "close",
          [](PyExchange& p) {
            // The Python object keeps ex after this and its destructor closes again, so
            // Exchange::close() has to bear a second call.
            velmora::core::GilUnlocked unlocked;
            p.ex->close();
          },
          "Closes every front; connected API objects are disconnected (0x1001).")
      .def(
          "add_account",
          [](PyExchange& p, std::string BrokerID, std::string UserID, std::string Password,
             std::string AppID, std::string AuthCode, double Balance) {
            Account a;
            a.BrokerID = std::move(BrokerID);
            a.UserID = std::move(UserID);
            a.Password = std::move(Password);
            a.AppID = std::move(AppID);
            a.AuthCode = std::move(AuthCode);
            // Balance sets PreBalance alone; the other funds keep what a new Account has.
            // load_funds takes a fuller record.
            a.funds.PreBalance = Balance;
            velmora::core::GilUnlocked unlocked;
            p.ex->add_account(a);
          },
          nb::arg("BrokerID"), nb::arg("UserID"), nb::arg("Password"), nb::arg("AppID") = "",
          nb::arg("AuthCode") = "", nb::arg("Balance") = 0.0,
          "An account; a non-empty AppID or AuthCode must match at authentication.")
      .def(
          "load_funds",
          [](PyExchange& p, const std::string& user, nb::handle funds) {
            // Read into a C++ record first, so an object that does not read raises before the
            // exchange is touched.
            auto f = record_from_python<CThostFtdcTradingAccountField>(funds);
            velmora::core::GilUnlocked unlocked;
            p.ex->load_funds(user, f);
          },
          nb::arg("UserID"), nb::arg("funds"),
          "The account's funds: PreBalance, Deposit, Withdraw and the day's CloseProfit, "
          "Commission and CashIn so far; balance, margins and available funds are computed.")
      .def(
          "load_instruments",
          [](PyExchange& p, nb::handle v) {
            // The record type has to be spelled out: load uses it only for its own vector, so the
            // compiler cannot deduce it from the arguments. The lambda's r is that whole vector,
            // not one record.
            load<CThostFtdcInstrumentField>(p, v,
                                            [](Exchange& e, auto& r) { e.load_instruments(r); });
          },
          nb::arg("instruments"))
      .def(
          "load_margin_rates",
          [](PyExchange& p, nb::handle v) {
            load<CThostFtdcInstrumentMarginRateField>(
                p, v, [](Exchange& e, auto& r) { e.load_margin_rates(r); });
          },
          nb::arg("rates"), "Rates by InstrumentID; an id may also name a product.")
      .def(
          "load_commission_rates",
          [](PyExchange& p, nb::handle v) {
            load<CThostFtdcInstrumentCommissionRateField>(
                p, v, [](Exchange& e, auto& r) { e.load_commission_rates(r); });
          },
          nb::arg("rates"))
      .def(
          "load_option_trade_costs",
          [](PyExchange& p, nb::handle v) {
            load<CThostFtdcOptionInstrTradeCostField>(
                p, v, [](Exchange& e, auto& r) { e.load_option_trade_costs(r); });
          },
          nb::arg("costs"))
      .def(
          "load_option_commission_rates",
          [](PyExchange& p, nb::handle v) {
            load<CThostFtdcOptionInstrCommRateField>(
                p, v, [](Exchange& e, auto& r) { e.load_option_commission_rates(r); });
          },
          nb::arg("rates"))
      .def(
          "load_comb_legs",
          [](PyExchange& p, nb::handle v) {
            load<CThostFtdcCombLegField>(p, v, [](Exchange& e, auto& r) { e.load_comb_legs(r); });
          },
          nb::arg("legs"))
      .def(
          "load_position_details",
          [](PyExchange& p, const std::string& user, nb::handle v) {
            // user is captured by reference, which holds because load calls the lambda before it
            // returns and keeps no copy of it.
            load<CThostFtdcInvestorPositionDetailField>(
                p, v, [&](Exchange& e, auto& r) { e.load_position_details(user, r); });
          },
          nb::arg("UserID"), nb::arg("details"),
          "Open positions of an account, one record per opening trade.")
      .def(
          "load_combine_details",
          [](PyExchange& p, const std::string& user, nb::handle v) {
            load<CThostFtdcInvestorPositionCombineDetailField>(
                p, v, [&](Exchange& e, auto& r) { e.load_combine_details(user, r); });
          },
          nb::arg("UserID"), nb::arg("details"))
      .def(
          "load_orders",
          [](PyExchange& p, const std::string& user, nb::handle v) {
            load<CThostFtdcOrderField>(p, v, [&](Exchange& e, auto& r) { e.load_orders(user, r); });
          },
          nb::arg("UserID"), nb::arg("orders"), "Orders of the day, before this session.")
      .def(
          "load_trades",
          [](PyExchange& p, const std::string& user, nb::handle v) {
            load<CThostFtdcTradeField>(p, v, [&](Exchange& e, auto& r) { e.load_trades(user, r); });
          },
          nb::arg("UserID"), nb::arg("trades"), "Trades of the day, before this session.")
      .def(
          "publish",
          [](PyExchange& p, nb::handle tick) {
            // The GIL is dropped and retaken for this one tick; replay spreads that cost over up
            // to 64.
            auto t = record_from_python<CThostFtdcDepthMarketDataField>(tick);
            velmora::core::GilUnlocked unlocked;
            p.ex->publish(t);
          },
          nb::arg("tick"),
          "Makes the tick the instrument's current quote: resting orders meet it and "
          "subscribers receive it.")
      .def(
          "replay",
          [](PyExchange& p, nb::handle frame) {
            // The rows are read in runs under the GIL and each run published without it: the
            // subscribers get them back to back, as a front sends the ticks of one moment.
            constexpr std::size_t kRun = 64;
            // Holds the rows read but not yet published. It does not grow past kRun, so the
            // storage reserved here serves the whole frame: 130 rows go out as 64, 64 and 2.
            std::vector<CThostFtdcDepthMarketDataField> run;
            run.reserve(kRun);
            // To be called with the GIL held, which it gives up while publishing. clear() keeps
            // the capacity for the next run, and an empty run publishes nothing.
            auto publish = [&] {
              velmora::core::GilUnlocked unlocked;
              for (const CThostFtdcDepthMarketDataField& t : run) p.ex->publish(t);
              run.clear();
            };
            // With named=True polars gives each row as a dict from column name to value, a form
            // record_from_python reads, so the columns are to be named as the record's fields are.
            nb::object rows = frame.attr("iter_rows")(nb::arg("named") = true);
            for (nb::handle row : rows) {
              // With row 70 unreadable, rows 1 to 64 are already out, 65 to 69 go out in the
              // handler, and the error then goes on to the caller; no later row is read.
              try {
                run.push_back(record_from_python<CThostFtdcDepthMarketDataField>(row));
              } catch (...) {
                publish();  // the rows before the one that does not read are published
                throw;
              }
              if (run.size() == kRun) publish();
            }
            // The remainder: after 130 rows the run holds 2, after 128 none.
            publish();
          },
          nb::arg("frame"),
          "Publishes every row of a polars DataFrame of ticks, in order, in runs of up to 64.")
      .def(
          "fill_next_order",
          [](PyExchange& p, std::optional<double> price) {
            OrderDirective d;
            d.kind = OrderDirective::fill;
            // None becomes NaN, which tells the exchange that no price was given; 0.0 is passed on
            // as a price.
            d.price = price_or_nan(price);
            directive(p, d);
          },
          nb::arg("price") = nb::none(),
          "The next order trades in full at `price` (default: its limit price).")
      .def(
          "partly_fill_next_order",
          [](PyExchange& p, int volume, std::optional<double> price) {
            // Unlike a full fill, this kind carries a volume. The price follows the same rule,
            // with None becoming NaN.
            OrderDirective d;
            d.kind = OrderDirective::partly_fill;
            d.volume = volume;
            d.price = price_or_nan(price);
            directive(p, d);
          },
          nb::arg("volume"), nb::arg("price") = nb::none(),
          "The next order trades `volume` lots; the rest rests (or is cancelled if "
          "immediate-or-cancel).")
      .def(
          "reject_next_order",
          [](PyExchange& p, int ErrorID, std::string ErrorMsg) {
            // Sets neither price nor volume, which a refused order has no use for. The message is
            // moved in, so the directive owns its text.
            OrderDirective d;
            d.kind = OrderDirective::reject;
            d.ErrorID = ErrorID;
            d.ErrorMsg = std::move(ErrorMsg);
            directive(p, d);
          },
          nb::arg("ErrorID") = 31, nb::arg("ErrorMsg") = "CTP:资金不足",
          "The next order is refused (OnRspOrderInsert and OnErrRtnOrderInsert).")
      .def(
          "refuse_authentication",
          [](PyExchange& p, int ErrorID, const std::string& ErrorMsg, int times) {
            // ErrorMsg refers to a C++ string that nanobind converted before the call, so reading
            // it needs no GIL.
            velmora::core::GilUnlocked unlocked;
            p.ex->refuse_authentication(ErrorID, ErrorMsg, times);
          },
          nb::arg("ErrorID") = 63, nb::arg("ErrorMsg") = "CTP:客户端认证失败", nb::arg("times") = 1)
      .def(
          "refuse_login",
          [](PyExchange& p, int ErrorID, const std::string& ErrorMsg, int times,
             const std::string& front) {
            // Checked before the exchange is called, so a wrong front name raises ValueError and
            // sets up no refusal.
            FrontKind k = kind_of(front);
            velmora::core::GilUnlocked unlocked;
            p.ex->refuse_login(k, ErrorID, ErrorMsg, times);
          },
          nb::arg("ErrorID") = 3, nb::arg("ErrorMsg") = "CTP:不合法的登录", nb::arg("times") = 1,
          nb::arg("front") = "trader")
      .def(
          "set_return_code",
          [](PyExchange& p, const std::string& request, int code, int times) {
            // The request name is handed on as given; a misspelt one is not caught at this point.
            velmora::core::GilUnlocked unlocked;
            p.ex->set_return_code(request, code, times);
          },
          nb::arg("request"), nb::arg("code"), nb::arg("times") = 1,
          "The next calls of `request` (such as \"ReqQryOrder\", \"SubscribeMarketData\" or "
          "\"MdReqUserLogin\") return `code` and send nothing.")
      .def(
          "delay_answer",
          [](PyExchange& p, const std::string& request, double seconds, int times) {
            // A negative number of seconds has a meaning of its own: withhold_answer passes -1.0
            // through this same call.
            velmora::core::GilUnlocked unlocked;
            p.ex->delay_answer(request, seconds, times);
          },
          nb::arg("request"), nb::arg("seconds"), nb::arg("times") = 1)
      .def(
          "withhold_answer",
          [](PyExchange& p, const std::string& request, int times) {
            velmora::core::GilUnlocked unlocked;
            // Withholding is a delay of -1.0 seconds, the mark for an answer with no set time.
            // delay_answer with seconds=-1.0 makes the same call.
            p.ex->delay_answer(request, -1.0, times);
          },
          nb::arg("request"), nb::arg("times") = 1,
          "The next answers of `request` are held until release_answers(request); a return "
          "name (\"OnRtnOrder\", \"OnRtnTrade\", \"OnRtnCombAction\") holds the next returns "
          "of that kind, one per connection that receives it.")
      .def(
          "cut_answer",
          [](PyExchange& p, const std::string& request, int records, int times) {
            velmora::core::GilUnlocked unlocked;
            p.ex->cut_answer(request, records, times);
          },
          nb::arg("request"), nb::arg("records"), nb::arg("times") = 1,
          "The next answers of `request` stop after `records` of their records: the rest, and "
          "the answer's last record whatever `records` is, never come.")
      .def(
          "release_answers",
          [](PyExchange& p, const std::string& request) {
            // The name has to be the one given to withhold_answer, as it is all that links the two
            // calls.
            velmora::core::GilUnlocked unlocked;
            p.ex->release_answers(request);
          },
          nb::arg("request"),
          "Sends the withheld answers of `request` to the connections still up; its next "
          "answers are withheld no more.")
      .def(
          "drop_connections",
          [](PyExchange& p, int reason, bool reconnect) {
            // The null stands where Front.drop_connections passes its own front: no single front
            // is named, so the call is for the exchange as a whole.
            velmora::core::GilUnlocked unlocked;
            p.ex->drop_connections(nullptr, reason, reconnect);
          },
          nb::arg("reason") = kReasonNetworkReadFailed, nb::arg("reconnect") = true)
      .def("restore",
           [](PyExchange& p) {
             // Null again names no single front, the counterpart of drop_connections above.
             velmora::core::GilUnlocked unlocked;
             p.ex->restore(nullptr);
           })
      .def(
          "funds",
          [](PyExchange& p, const std::string& user) {
            // Declared outside the block so that it outlives the guard: it is filled without the
            // GIL, then turned into a Python object with the GIL held.
            CThostFtdcTradingAccountField f;
            {
              velmora::core::GilUnlocked unlocked;
              f = p.ex->funds_of(user);
            }
            return f;
          },
          nb::arg("UserID"))
      .def(
          "positions",
          [](PyExchange& p, const std::string& user) {
            // Same order as in funds(): to_list creates Python objects, so the inner block has to
            // end first. The list is a snapshot, which later changes in the exchange do not reach.
            std::vector<CThostFtdcInvestorPositionField> v;
            {
              velmora::core::GilUnlocked unlocked;
              v = p.ex->positions_of(user);
            }
            return to_list(v);
          },
          nb::arg("UserID"))
      .def(
          "position_details",
          [](PyExchange& p, const std::string& user) {
            std::vector<CThostFtdcInvestorPositionDetailField> v;
            {
              velmora::core::GilUnlocked unlocked;
              v = p.ex->details_of(user);
            }
            return to_list(v);
          },
          nb::arg("UserID"))
      .def(
          "orders",
          [](PyExchange& p, const std::string& user) {
            // Copies again: to see an order's later state, a script has to call orders() anew.
            std::vector<CThostFtdcOrderField> v;
            {
              velmora::core::GilUnlocked unlocked;
              v = p.ex->orders_of(user);
            }
            return to_list(v);
          },
          nb::arg("UserID"))
      .def(
          "trades",
          [](PyExchange& p, const std::string& user) {
            std::vector<CThostFtdcTradeField> v;
            {
              velmora::core::GilUnlocked unlocked;
              v = p.ex->trades_of(user);
            }
            // An account without trades in v gives an empty list, not None.
            return to_list(v);
          },
          nb::arg("UserID"));

  // A function of the module, as it asks the API object and needs no exchange. The lambda returns
  // by value, so Python gets a list of its own that later set-up calls do not extend.
  m.def(
      "setup_calls", [](const CThostFtdcTraderApi& api) { return setup_calls(api); },
      nb::arg("api"),
      "The set-up calls made so far on a trader API object, in order: \"RegisterFront(address)\", "
      "\"RegisterSpi\", \"SubscribePrivateTopic(type)\", \"SubscribePublicTopic(type)\", "
      "\"Init\".");
}
