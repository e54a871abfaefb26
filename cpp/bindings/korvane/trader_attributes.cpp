// The session's state as Python attributes. Values the C++ side keeps live
// (flags, counters, books, channels, threads) are read through __getattr__ and
// written through __setattr__, so the class body holds operations only. A book
// read is a fresh copy taken under data_lock; a book written is replaced whole.
#include <nanobind/nanobind.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "bindings/korvane/attribute_slots.h"
#include "bindings/korvane/ledger_attributes.h"
#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "core/py_text.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/sessions/requests/session_id.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace kernel = velmora::korvane::kernel;
namespace trader = velmora::korvane::trader;
using trader::TraderApi;
using trader::ledger::OrderedMap;

namespace velmora::bindings {

namespace {

using Getter = AttrGetter<TraderApi>;
using Setter = AttrSetter<TraderApi>;

nb::object chan(const kernel::ChanPtr& c) { return nb::cast(c); }
// A thread that has not been made reads as a missing attribute, so hasattr(session, "sendrsp") is
// False until the worker exists.
nb::object worker(const kernel::WorkerPtr& w, const char* name) {
  if (!w) throw nb::attribute_error(name);
  return nb::cast(w);
}

// Maps each attribute name to the function that reads it. The map is built once, on the first
// call, and stays unchanged afterwards. The helper lambdas inside vanish when building ends, so
// the getters they store capture the member pointer by value.
const std::map<std::string, Getter>& getters() {
  static const std::map<std::string, Getter> table = [] {
    std::map<std::string, Getter> t;
    auto text = [&](const char* name, std::string TraderApi::*m) {
      t[name] = [m](TraderApi& a, nb::handle) { return nb::cast(a.*m); };
    };
    text("_BrokerID", &TraderApi::BrokerID);
    text("_UserID", &TraderApi::UserID);
    text("_Password", &TraderApi::Password);
    text("_AppID", &TraderApi::AppID);
    text("_AuthCode", &TraderApi::AuthCode);
    text("_s", &TraderApi::s_);
    text("_flowfile", &TraderApi::flowfile);
    text("_logfile", &TraderApi::logfile);
    text("flowTrader", &TraderApi::flowTrader);
    // The number is copied inside locked and turned into a Python object only afterwards, which
    // keeps Python work out of the locked section.
    t["_FrontID"] = [](TraderApi& a, nb::handle) {
      return core::to_python(trader::requests::id_value(locked(a, [&] { return a.FrontID; })));
    };
    t["_SessionID"] = [](TraderApi& a, nb::handle) {
      return core::to_python(trader::requests::id_value(locked(a, [&] { return a.SessionID; })));
    };
    // Builds a new list on each read, so appending to it does not change the fronts of the
    // session.
    t["_TradeFrontAddr"] = [](TraderApi& a, nb::handle) {
      nb::list l;
      for (const auto& f : a.TradeFrontAddr) l.append(f);
      return nb::object(l);
    };
    t["lat"] = [](TraderApi& a, nb::handle) { return nb::cast(a.lat); };
    t["data_lock"] = [](TraderApi& a, nb::handle self) {
      return data_lock(a.user_data_lock, self);
    };
    // Hands out a reference, not a copy, and reference_internal keeps the session alive for as
    // long as Python holds the result.
    t["CTradeApi"] = [](TraderApi& a, nb::handle self) {
      return nb::cast(a.CTradeApi, nb::rv_policy::reference_internal, self);
    };
    t["_nRequestID"] = [](TraderApi& a, nb::handle) { return nb::cast(a.nRequestID_.load()); };
    // Shows the last request number as a deque of at most one item, empty while there is none. The
    // deque is made for this read, so changing it does not touch the session.
    t["_nRequestID_req"] = [](TraderApi& a, nb::handle) {
      std::optional<int> last;
      {
        // The GIL is released before waiting for the lock; otherwise this thread could hold the
        // GIL while the lock's owner waits for it, and both would hang. At the end of the block
        // the lock goes first and the GIL is taken back after it, before the Python objects below
        // are built.
        velmora::core::GilUnlocked unlocked;
        std::lock_guard lk(a.nRequestID_req_lock);
        last = a.nRequestID_req;
      }
      nb::list items;
      if (last) items.append(*last);
      return nb::module_::import_("collections").attr("deque")(items, nb::arg("maxlen") = 1);
    };
    t["_ReqID"] = [](TraderApi& a, nb::handle) {
      std::vector<trader::Request> copy;
      {
        velmora::core::GilUnlocked unlocked;
        // Only the snapshot is taken without the GIL; to_python below creates Python objects and
        // needs it back.
        copy = a.ReqID.snapshot();
      }
      nb::dict d;
      for (const auto& r : copy) d[nb::int_(r.nRequestID)] = r.to_python();
      return nb::object(d);
    };
    t["_OrderRef"] = [](TraderApi& a, nb::handle) { return nb::cast(a.OrderRef.load()); };
    t["_OrderActionRef"] = [](TraderApi& a, nb::handle) {
      return nb::cast(a.OrderActionRef.load());
    };
    t["_ComTradeID"] = [](TraderApi& a, nb::handle) { return nb::cast(a.ComTradeID.load()); };
    t["_is_login"] = [](TraderApi& a, nb::handle) { return nb::cast(a.is_login.load()); };
    t["Disconnected"] = [](TraderApi& a, nb::handle) { return nb::cast(a.Disconnected.load()); };

    // Returns what the PyRef member holds, with no copy, so putting an item on such a queue acts
    // on the queue the session uses.
    auto user = [&](const char* name, velmora::linkwell::PyRef TraderApi::*m) {
      t[name] = [m](TraderApi& a, nb::handle) { return (a.*m).get(); };
    };
    user("_FTDmaxsize", &TraderApi::FTDmaxsize);
    user("_Reqqueue", &TraderApi::Reqqueue);
    user("_Orderqueue", &TraderApi::Orderqueue);
    user("_Notify", &TraderApi::Notify);
    user("_MarketDataqueue", &TraderApi::MarketDataqueue);
    user("_Subscribequeue", &TraderApi::Subscribequeue);
    user("_quote_queue", &TraderApi::quote_queue);
    user("_VMexception_queue", &TraderApi::VMexception_queue);

    // Channels are C++ objects held by shared pointer: Python shares ownership, so a channel kept
    // by the caller stays valid after the session is gone.
    auto internal = [&](const char* name, kernel::ChanPtr TraderApi::*m) {
      t[name] = [m](TraderApi& a, nb::handle) { return chan(a.*m); };
    };
    internal("_TimeFrequency", &TraderApi::TimeFrequency);
    internal("_RoadOne", &TraderApi::RoadOne);
    internal("_sendReqQryqueue", &TraderApi::sendReqQryqueue);
    internal("_sendReqQryqueue_order", &TraderApi::sendReqQryqueue_order);
    internal("_sendOnRspqueue", &TraderApi::sendOnRspqueue);
    internal("_OnRtnOrderqueue", &TraderApi::OnRtnOrderqueue);
    internal("_OnRtnTradequeue", &TraderApi::OnRtnTradequeue);
    internal("_BackSuccFail", &TraderApi::BackSuccFail);
    internal("_ReturnData", &TraderApi::ReturnData);
    internal("_ReturnData_order", &TraderApi::ReturnData_order);
    internal("_save_data_queue", &TraderApi::save_data_queue);
    internal("_exception_queue", &TraderApi::exception_queue);

    // The books and their tables: ledger_attributes.h.
    t["_MiDdict"] = [](TraderApi& a, nb::handle) {
      return nb::object(kernel::to_python(locked(a, [&] { return a.ledger.MiDdict; })));
    };
    t["_order_trade"] = [](TraderApi& a, nb::handle) {
      // Copies the whole table under the lock and builds the dict from the copy. With trades "a"
      // and "b" under order "7" the result is {"7": ["a", "b"]}, and editing that list leaves the
      // ledger unchanged.
      auto copy = locked(a, [&] { return a.ledger.order_trade; });
      nb::dict d;
      for (const auto& [k, ids] : copy) {
        nb::list l;
        for (const auto& id : ids) l.append(id);
        d[k.c_str()] = l;
      }
      return nb::object(d);
    };
    t["order_ComTradeID"] = [](TraderApi& a, nb::handle) {
      auto copy = locked(a, [&] { return a.ledger.order_ComTradeID; });
      nb::dict d;
      for (const auto& [k, v] : copy) d[k.c_str()] = v;
      return nb::object(d);
    };
    add_ledger_getters<TraderApi>(t, "TraderApi");

    auto thread = [&](const char* name, kernel::WorkerPtr TraderApi::*m) {
      // Keeps name as a bare pointer for the later attribute_error, so the names passed in must be
      // string literals or live as long as the table.
      t[name] = [m, name](TraderApi& a, nb::handle) { return worker(a.*m, name); };
    };
    thread("sendreqqry", &TraderApi::sendreqqry);
    thread("sendreqqry_order", &TraderApi::sendreqqry_order);
    thread("sendrsp", &TraderApi::sendrsp);
    thread("sendOnRtnOrder", &TraderApi::sendOnRtnOrder);
    thread("sendOnRtnTrade", &TraderApi::sendOnRtnTrade);
    thread("newquote", &TraderApi::newquote);
    thread("init_queue", &TraderApi::init_queue);
    thread("exception", &TraderApi::exception);
    thread("reqoperation", &TraderApi::reqoperation);
    thread("orderoperation", &TraderApi::orderoperation);
    thread("savedata", &TraderApi::savedata);
    t["threads"] = [](TraderApi& a, nb::handle) {
      nb::list l;
      for (const auto& w : a.workers.listed()) l.append(nb::cast(w));
      return nb::object(l);
    };
    return t;
  }();
  return table;
}

// Counterpart of getters, also built once on first use. A value that fails to convert throws
// before anything is stored, so the old state remains.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = [] {
    std::map<std::string, Setter> t;
    t["_is_login"] = [](TraderApi& a, nb::handle v) {
      // The flag is stored before the bell rings, so a thread woken by the bell reads the new
      // value. nanobind converts only True and False to bool; 1 is refused.
      a.is_login = nb::cast<bool>(v);
      a.login_bell.ring();
    };
    t["Disconnected"] = [](TraderApi& a, nb::handle v) { a.Disconnected = nb::cast<bool>(v); };
    t["_ComTradeID"] = [](TraderApi& a, nb::handle v) { a.ComTradeID = nb::cast<long long>(v); };
    t["_OrderRef"] = [](TraderApi& a, nb::handle v) { a.OrderRef = nb::cast<long long>(v); };
    t["_OrderActionRef"] = [](TraderApi& a, nb::handle v) {
      a.OrderActionRef = nb::cast<long long>(v);
    };
    add_ledger_setters<TraderApi>(t);
    // Assigned after add_ledger_setters, so this setter is the one that stands for
    // order_ComTradeID. It reads the entire dict into a local map first: a key or value that
    // cannot become text throws while the ledger still has its old table.
    t["order_ComTradeID"] = [](TraderApi& a, nb::handle v) {
      OrderedMap<std::string> m;
      for (auto [k, x] : nb::cast<nb::dict>(v))
        m.set(core::py_text(nb::str(k), "order_ComTradeID"),
              core::py_text(nb::str(x), "order_ComTradeID"));
      // Only the move happens inside locked, so other users of the ledger see either the old table
      // or the new one, never a half-filled mix. The returned 0 is not used.
      locked(a, [&] {
        a.ledger.order_ComTradeID = std::move(m);
        return 0;
      });
    };
    return t;
  }();
  return table;
}

}  // namespace

// Registers the thread type that the worker getters return; without it nb::cast of a worker would
// fail. Its interface resembles threading.Thread, except that join reports a result: True after a
// wait without limit, otherwise what the timed join returns.
void bind_trader_attributes(nb::module_& m) {
  using velmora::linkwell::WorkThread;
  nb::class_<WorkThread>(m, "_SessionThread")
      .def("is_alive", &WorkThread::is_alive)
      .def(
          "join",
          [](WorkThread& w, nb::object timeout) {
            if (timeout.is_none()) {
              // The worker may need the GIL to finish, so joining while holding it could wait
              // forever.
              velmora::core::GilUnlocked unlocked;
              w.join();
              return true;
            }
            // Reads the Python number while the GIL is still held; the release has to come after
            // this line.
            double t = nb::cast<double>(timeout);
            velmora::core::GilUnlocked unlocked;
            return w.join(t);
          },
          nb::arg("timeout") = nb::none())
      .def_prop_ro("name", &WorkThread::name)
      .def_prop_ro("native_id", &WorkThread::native_id);
  bind_data_lock(m);
}

// Passes the two functions rather than the maps, so each table is built when it is first asked
// for.
const PyType_Slot* trader_attribute_slots() {
  return attribute_slots<TraderApi, getters, setters>();
}

}  // namespace velmora::bindings
