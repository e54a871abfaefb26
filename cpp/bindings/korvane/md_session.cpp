// MdApi as Python reaches it: the constructor, the API calls, the callbacks,
// the subscription operations and workers, the request entry, and the
// session's state as attributes.
#include <nanobind/nanobind.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "bindings/korvane/attribute_slots.h"
#include "bindings/korvane/session_args.h"
#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "core/py_text.h"
#include "core/record_py.h"
#include "core/text.h"
#include "korvane/kernel/answer_note.h"
#include "korvane/sessions/marketdata/md_api.h"

namespace nb = nanobind;
namespace ctp = velmora::ctp;
using velmora::korvane::marketdata::MdApi;
using velmora::korvane::marketdata::MdApiArgs;

namespace velmora::bindings {

namespace {

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

// Positions in the argument tuple without self: kBrokerID is 0, kProductionMode 15, and
// kParamCount therefore 16. The order must be that of the Python call, because check_call,
// read_identity and read_place find their values through these numbers.
enum Param {
  kBrokerID,
  kUserID,
  kPassword,
  kAppID,
  kAuthCode,
  kMdFrontAddr,
  kbacktest,
  kSubscribequeue,
  kquote_queue,
  kNotify,
  kbIsUsingUdp,
  kbIsMulticast,
  kFTDmaxsize,
  ks,
  kflowfile,
  kProductionMode,
  kParamCount
};

// Tells the shared argument readers where this class keeps each value. The entries are matched to
// the fields of ArgPlaces by position, not by name, so two swapped entries of the same type would
// compile and read the wrong argument. The UDP and multicast flags have no place here; construct()
// reads them itself.
constexpr ArgPlaces kPlaces{"MdApi",       kParamCount, kBrokerID, kUserID,
                            kPassword,     kAppID,      kAuthCode, kMdFrontAddr,
                            FrontKind::Md, kFTDmaxsize, kNotify,   kSubscribequeue,
                            kquote_queue,  ks,          kflowfile, kProductionMode};

// Reads the arguments into MdApiArgs, builds the session in the storage of self, then hangs the
// plain attributes on it. The reading comes first so that an argument that raises leaves self
// unconstructed. The module is needed by read_identity.
void construct(nb::handle module, nb::handle self, nb::args a) {
  check_call(self, a, kPlaces);
  MdApiArgs args;
  read_identity(module, a, kPlaces, args);
  // Read by truth, as Python's bool() does: 0, None and "" give false, and an object whose truth
  // test raises stops the construction.
  args.bIsUsingUdp = nb::cast<bool>(nb::bool_(at(a, kbIsUsingUdp)));
  args.bIsMulticast = nb::cast<bool>(nb::bool_(at(a, kbIsMulticast)));
  read_place(a, kPlaces, args);
  nb::handle mode = at(a, kProductionMode);

  // inst_ptr gives raw storage here, so the object is built by placement new and must not be
  // touched before it. Marking it ready afterwards lets nanobind cast self to MdApi& and destroy
  // the object with its Python owner.
  MdApi* api = nb::inst_ptr<MdApi>(self);
  new (api) MdApi(std::move(args));
  nb::inst_mark_ready(self);
  // The API's callback thread and the workers use it until the exit ends them.
  api->keep_alive = ref(self);
  api->python_object = self.ptr();

  // Plain attributes kept for the caller; nothing of the session reads them.
  set_plain_attribute(self, "mdFrontAddr", at(a, kMdFrontAddr));
  set_plain_attribute(self, "blsProductionMode", mode);
  set_plain_attribute(self, "csvfiles", nb::dict());
  set_plain_attribute(self, "submap", nb::dict());
  set_plain_attribute(self, "_subsymbols", nb::set());
  set_plain_attribute(self, "Disconnected_time", nb::int_(0));
  // The Python list is a snapshot of the workers at construction: adding to it or removing from it
  // does not change api->workers.
  nb::list threads;
  for (const auto& w : api->workers.listed()) threads.append(nb::cast(w));
  set_plain_attribute(self, "threads", threads);
  // A code for which disconnect_reason has no text is entered with "", so looking up one of these
  // five never raises KeyError.
  nb::dict reasons;
  for (int code : {4097, 4098, 8193, 8194, 8195})
    reasons[nb::int_(code)] = velmora::korvane::kernel::disconnect_reason(code).value_or("");
  set_plain_attribute(self, "_nReason", reasons);
}

}  // namespace

nb::object md_init_impl(nb::handle m) {
  // The function holds the module weakly, so it does not itself keep the module alive. The
  // reference gives None once the module is gone, and the constructor then raises RuntimeError
  // instead of working with a dead module.
  return nb::cpp_function([module = nb::weakref(m)](nb::handle self, nb::args a, nb::kwargs) {
    nb::object m = module();
    if (m.is_none()) throw std::runtime_error("the korvane module has been unloaded");
    construct(m, self, std::move(a));
  });
}

namespace {

// The ids of InstrumentIDList, in its order: any iterable of texts (a list, a tuple, ...), or one
// text, which is one id as on the subscription channel. Anything else, and an id that is no
// text, is refused by name (TypeError) before anything is sent, as is an id UTF-8 cannot carry
// (ValueError): none names an instrument a front could be asked for.
std::vector<std::string> id_list(nb::handle ids) {
  // One message for both refusals: a value that cannot be iterated and an element that is no text.
  auto refuse = [] {
    throw nb::type_error("InstrumentIDList must be a list of instrument ids (text)");
  };
  auto text_of = [](nb::handle id) { return core::py_text(id, "InstrumentIDList", "an id"); };
  // Text must be tested before iteration, because a str is itself iterable: "ag2506" would
  // otherwise turn into the six ids "a", "g", "2", "5", "0" and "6".
  if (PyUnicode_Check(ids.ptr())) return {text_of(ids)};
  nb::object it = nb::steal(PyObject_GetIter(ids.ptr()));
  if (!it.is_valid()) {
    // Only the TypeError of a non-iterable is replaced by the message that names the parameter; an
    // error raised inside the object's own __iter__ passes through unchanged.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
    PyErr_Clear();
    refuse();
  }
  std::vector<std::string> out;
  // PyIter_Next returns null both at the end and on an error, so the loop ends the same way in
  // both cases and the PyErr_Occurred test after it tells them apart. Without that test an
  // iterator that fails half way would pass for a shorter list. An empty iterable gives an empty
  // vector.
  while (nb::object id = nb::steal(PyIter_Next(it.ptr()))) {
    if (!PyUnicode_Check(id.ptr())) refuse();
    out.push_back(text_of(id));
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

// Builds the note that to_dict puts on _RoadOne, with the same three keys as the one checkrsp
// makes. A pRspInfo of None stays None; any other value must be a CThostFtdcRspInfoField, or the
// cast raises.
nb::object answer_summary(nb::handle nRequestID, nb::handle bIsLast, nb::handle info) {
  nb::dict d;
  d["nRequestID"] = nRequestID;
  d["bIsLast"] = bIsLast;
  d["pRspInfo"] = info.is_none()
                      ? nb::none()
                      : core::to_python(nb::cast<const ctp::CThostFtdcRspInfoField&>(info));
  return d;
}

// The general request entry: completes kw; a login request is queued as its
// four-part item, which the sender passes over.
void sendreq(MdApi& s, nb::handle reqfuncname, nb::handle kw) {
  // Any other name, text UTF-8 cannot carry among them, asks for nothing.
  const std::string name = core::text_form(reqfuncname);
  // Both names mark the caller's own kw in place with reqfunc and product, but only ReqUserLogin
  // goes on to queue something. For SubscribeMarketData the marks are the whole effect.
  if (name != "ReqUserLogin" && name != "SubscribeMarketData") return;
  kw["reqfunc"] = "ReqQry";
  kw["product"] = "";
  if (name != "ReqUserLogin") return;
  // The braces zero the record, so the fields not set below go out empty.
  ctp::CThostFtdcReqUserLoginField req{};
  req.BrokerID = s.BrokerID;
  req.UserID = s.UserID;
  req.Password = s.Password;
  auto item = std::make_shared<velmora::korvane::marketdata::MdLoginItem>();
  item->record = ref(nb::cast(req));
  item->kw = ref(kw);
  // The Python references in the item are taken above, while the GIL is held; only the put runs
  // without it.
  velmora::core::GilUnlocked unlocked;
  s.sendReqQryqueue->put_native(std::move(item));
}

// The consumer of answers on _sendOnRspqueue: notes of "ReqQry" requests go
// on _RoadOne, a failed answer is logged. A refused login is only logged:
// the next connection logs in again. The stop item ends it.
void checkrsp(MdApi& s) {
  for (;;) {
    // The wait for the next answer runs without the GIL, so an idle consumer does not stop other
    // Python threads. The guard ends with the lambda, which gives the GIL back before to_python()
    // needs it.
    linkwell::ChanItem item = [&] {
      velmora::core::GilUnlocked unlocked;
      return s.sendOnRspqueue->chan().get();
    }();
    nb::object m = std::move(item).to_python();
    // Only the text "exception" stops the loop. Any other item that is not a dict is skipped.
    if (nb::isinstance<nb::str>(m) && core::text_form(m) == "exception") return;
    if (!nb::isinstance<nb::dict>(m)) continue;
    nb::dict d = nb::borrow<nb::dict>(m);
    // A missing key reads as None, so the tests below treat it like a key that holds None.
    auto get = [&](const char* k) { return d.contains(k) ? nb::object(d[k]) : nb::none(); };
    nb::object kw = get("kw"), n = get("nRequestID"), last = get("bIsLast"), info = get("pRspInfo");
    // The note is passed on before the error check, so a failed or incomplete answer to a "ReqQry"
    // request still reaches _RoadOne, with None for what it lacks.
    if (nb::isinstance<nb::dict>(kw) && kw.attr("get")("reqfunc").equal(nb::str("ReqQry"))) {
      nb::dict note;
      note["nRequestID"] = n;
      note["bIsLast"] = last;
      note["pRspInfo"] = info;
      s.RoadOne->py_put(note);
    }
    // Logging needs a request number, a last flag and an info dict. A missing ErrorID counts as 0,
    // and 0 means no error, so neither leads to a log line.
    if (n.is_none() || last.is_none() || !nb::isinstance<nb::dict>(info)) continue;
    nb::object id = info.attr("get")("ErrorID", 0);
    if (!nb::cast<bool>(nb::bool_(id))) continue;
    nb::object reqfunc = get("reqfunc");
    const std::string label = reqfunc.is_none() ? "" : core::text_form(reqfunc);
    const std::string msg = core::text_form(info.attr("get")("ErrorMsg", ""));
    // The texts are already C++ strings here, so the log can be written without the GIL. The guard
    // is declared last in the loop body and so destroyed first: the GIL is back before m, d and
    // the other Python objects are released.
    velmora::core::GilUnlocked unlocked;
    s.log(core::now_str() + " -" + label + "失败,错误信息:" + msg + "\n");
  }
}

using Getter = AttrGetter<MdApi>;
using Setter = AttrSetter<MdApi>;

// Passes the length along, so a text with a null character inside is not cut short.
nb::list str_list(const std::vector<std::string>& v) {
  nb::list l;
  for (const std::string& x : v) l.append(nb::str(x.data(), x.size()));
  return l;
}

// Maps each Python attribute name to the function that reads it from the session. The table is
// built once, on the first call, and shared by all sessions, so a getter may capture member
// pointers but no state of one session.
const std::map<std::string, Getter>& getters() {
  static const std::map<std::string, Getter> table = [] {
    std::map<std::string, Getter> t;
    // The helper captures t by reference, which is fine only while the table is being built; the
    // getter it stores outlives that and so captures just the member pointer, by value.
    auto text_of = [&](const char* name, std::string MdApi::*m) {
      t[name] = [m](MdApi& a, nb::handle) { return nb::cast(a.*m); };
    };
    text_of("_BrokerID", &MdApi::BrokerID);
    text_of("brokerID", &MdApi::brokerID);
    text_of("_UserID", &MdApi::UserID);
    text_of("_Password", &MdApi::Password);
    text_of("_AppID", &MdApi::AppID);
    text_of("_AuthCode", &MdApi::AuthCode);
    text_of("_s", &MdApi::s_);
    text_of("_flowfile", &MdApi::flowfile);
    text_of("_logfile", &MdApi::logfile);
    text_of("flowTrader", &MdApi::flowTrader);
    t["_MdFrontAddr"] = [](MdApi& a, nb::handle) { return nb::object(str_list(a.MdFrontAddr_)); };
    t["lat"] = [](MdApi& a, nb::handle) { return nb::cast(a.lat); };
    // None once released: the API object is gone then.
    t["CMdApi"] = [](MdApi& a, nb::handle self) {
      // The wrapper does not own the API object but keeps the session alive as long as Python
      // holds it.
      return nb::cast(a.api(), nb::rv_policy::reference_internal, self);
    };
    t["_nRequestID"] = [](MdApi& a, nb::handle) { return nb::cast(a.nRequestID_.load()); };
    t["_is_login"] = [](MdApi& a, nb::handle) { return nb::cast(a.is_login.load()); };
    t["Disconnected"] = [](MdApi& a, nb::handle) { return nb::cast(a.Disconnected.load()); };
    // TradingDay is unset until the session has stored one; reading it before then raises
    // AttributeError, so hasattr() is false as for an ordinary missing attribute. The lock is
    // taken with the GIL held: a thread that owns state_lock must not wait for the GIL.
    t["TradingDay"] = [](MdApi& a, nb::handle) {
      std::lock_guard lk(a.state_lock);
      if (!a.TradingDay) throw nb::attribute_error("TradingDay");
      return nb::cast(*a.TradingDay);
    };
    // Builds a new dict at each read, so adding or removing keys in it leaves the session's book
    // as it was.
    t["_Quote"] = [](MdApi& a, nb::handle) {
      nb::dict d;
      for (const auto& [id, q] : a.book.quotes())
        d[nb::str(id.data(), id.size())] = core::to_python(q);
      return nb::object(d);
    };
    // Goes through a list into a set, so the order of the ids is lost; _requested returns a list
    // and keeps it.
    t["_UnsubQuote"] = [](MdApi& a, nb::handle) {
      return nb::object(nb::set(str_list(a.book.unsubscribed())));
    };
    t["_requested"] = [](MdApi& a, nb::handle) { return nb::object(str_list(a.book.requested())); };
    // state_lock is held for the whole walk, so no entry is added or removed under it by code that
    // takes the same lock.
    t["_ReqID"] = [](MdApi& a, nb::handle) {
      nb::dict d;
      std::lock_guard lk(a.state_lock);
      for (const auto& [n, kw] : a.ReqID) d[nb::int_(n)] = kw->to_python();
      return nb::object(d);
    };
    // Hands out the shared channel itself, not a copy of its contents: what Python puts on it or
    // takes from it, the session sees.
    auto chan = [&](const char* name, velmora::korvane::kernel::ChanPtr MdApi::*m) {
      t[name] = [m](MdApi& a, nb::handle) { return nb::cast(a.*m); };
    };
    chan("_TimeFrequency", &MdApi::TimeFrequency);
    chan("_RoadOne", &MdApi::RoadOne);
    chan("_sendReqQryqueue", &MdApi::sendReqQryqueue);
    chan("_sendOnRspqueue", &MdApi::sendOnRspqueue);
    chan("_exception_queue", &MdApi::exception_queue);
    // Returns the very object the session holds a reference to, so an identity test in Python
    // succeeds from one read to the next.
    auto user = [&](const char* name, linkwell::PyRef MdApi::*m) {
      t[name] = [m](MdApi& a, nb::handle) { return (a.*m).get(); };
    };
    user("_FTDmaxsize", &MdApi::FTDmaxsize);
    user("_Subscribequeue", &MdApi::Subscribequeue);
    user("_quote_queue", &MdApi::quote_queue);
    user("_Notify", &MdApi::Notify);
    auto worker = [&](const char* name, velmora::korvane::kernel::WorkerPtr MdApi::*m) {
      t[name] = [m](MdApi& a, nb::handle) { return nb::cast(a.*m); };
    };
    worker("init_queue", &MdApi::init_queue);
    worker("exception", &MdApi::exception);
    worker("CheckSubscribeMarketData", &MdApi::CheckSubscribeMarketData);
    worker("sendreqqry", &MdApi::sendreqqry);
    return t;
  }();
  return table;
}

// The two attributes whose assignment from Python changes the native session. Both take any object
// by its truth value.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = [] {
    std::map<std::string, Setter> t;
    // The flag is stored before the bell rings, so a thread woken by the bell already finds the
    // new value. Setting Disconnected rings nothing.
    t["_is_login"] = [](MdApi& a, nb::handle v) {
      a.is_login = nb::cast<bool>(nb::bool_(v));
      a.login_bell.ring();
    };
    t["Disconnected"] = [](MdApi& a, nb::handle v) {
      a.Disconnected = nb::cast<bool>(nb::bool_(v));
    };
    return t;
  }();
  return table;
}

}  // namespace

// Methods whose work needs no Python object run entirely under the release_gil guard, which
// nanobind applies after converting the arguments. Those that receive Python objects read them
// first and let the GIL go only around the native call, or keep it throughout.
void bind_md_session(const SessionClass& c) {
  c.def_function("_RegisterFront", "(self)", nullptr,
                 nb::cpp_function(&MdApi::RegisterFront, release_gil()));
  c.def_function("_RegisterSpi", "(self)", nullptr,
                 nb::cpp_function(&MdApi::RegisterSpi, release_gil()));
  c.def_function("_Init", "(self)", nullptr, nb::cpp_function(&MdApi::Init, release_gil()));
  c.def_function("_Join", "(self)", nullptr, nb::cpp_function(&MdApi::Join, release_gil()));
  c.def_function("Release", "(self)", nullptr, nb::cpp_function(&MdApi::Release, release_gil()));
  c.def_function("init_notify", "(self)", nullptr,
                 nb::cpp_function(&MdApi::init_notify, release_gil()));
  // exception_thread_md and log_json can be called but do nothing and return None.
  c.def("exception_thread_md", "(self)", nullptr, [](MdApi&) {});
  c.def("log_json", "(self)", nullptr, [](MdApi&) {});
  c.def_function("OnFrontConnected", "(self)", nullptr,
                 nb::cpp_function(&MdApi::OnFrontConnected, release_gil()));
  c.def_function("OnFrontDisconnected", "(self, nReason)", nullptr,
                 nb::cpp_function(&MdApi::OnFrontDisconnected, release_gil()));
  // The first nb::arg() stands for self. The .none() marks let Python pass None for a record,
  // which arrives as a null pointer; without them nanobind would refuse the call with TypeError.
  c.def_function(
      "OnRspUserLogin",
      "(self, pRspUserLogin: mdapi.CThostFtdcRspUserLoginField, pRspInfo: "
      "mdapi.CThostFtdcRspInfoField, nRequestID: int, bIsLast: bool) -> None",
      nullptr,
      nb::cpp_function(
          [](MdApi& s, ctp::CThostFtdcRspUserLoginField* r, ctp::CThostFtdcRspInfoField* i, int n,
             bool last) { s.OnRspUserLogin(r, i, n, last); },
          nb::arg(), nb::arg().none(), nb::arg().none(), nb::arg(), nb::arg(), release_gil()));
  c.def("_volume_zero", "(self, quote)", nullptr,
        [](MdApi&, nb::handle quote) { return volume_zero_dict(quote); });
  c.def_function(
      "OnRtnDepthMarketData",
      "(self, pDepthMarketData: mdapi.CThostFtdcDepthMarketDataField) -> None", nullptr,
      nb::cpp_function(
          [](MdApi& s, ctp::CThostFtdcDepthMarketDataField* p) { s.OnRtnDepthMarketData(p); },
          nb::arg(), nb::arg().none(), release_gil()));
// Binds one subscription answer. The name serves both as the Python name and as the MdApi method
// called, so it must match the C++ method exactly; tail is the return annotation of the signature,
// empty where there is none.
#define VELMORA_MD_ANSWER(name, tail)                                                             \
  c.def_function(                                                                                 \
      #name,                                                                                      \
      "(self, pSpecificInstrument: mdapi.CThostFtdcSpecificInstrumentField, "                     \
      "pRspInfo: mdapi.CThostFtdcRspInfoField, nRequestID: int, bIsLast: bool)" tail,             \
      nullptr,                                                                                    \
      nb::cpp_function(                                                                           \
          [](MdApi& s, ctp::CThostFtdcSpecificInstrumentField* p, ctp::CThostFtdcRspInfoField* i, \
             int n, bool last) { s.name(p, i, n, last); },                                        \
          nb::arg(), nb::arg().none(), nb::arg().none(), nb::arg(), nb::arg(), release_gil()));
  VELMORA_MD_ANSWER(OnRspSubMarketData, " -> None")
  c.def("SubscribeMarketData", "(self, InstrumentIDList)", nullptr, [](MdApi& s, nb::handle ids) {
    // The ids are copied into C++ strings while the GIL is held; after that the native call needs
    // nothing from Python and runs without it.
    std::vector<std::string> v = id_list(ids);
    velmora::core::GilUnlocked unlocked;
    s.SubscribeMarketData(v);
  });
  VELMORA_MD_ANSWER(OnRspUnSubMarketData, "")
#undef VELMORA_MD_ANSWER
  c.def("UnSubscribeMarketData", "(self, InstrumentIDList)", nullptr, [](MdApi& s, nb::handle ids) {
    std::vector<std::string> v = id_list(ids);
    velmora::core::GilUnlocked unlocked;
    s.UnSubscribeMarketData(v);
  });
  // The underscored name is the body of the subscription worker, SubscribeMarketData_worker, and
  // takes no ids; it is not a private form of the SubscribeMarketData bound above.
  c.def_function("_SubscribeMarketData", "(self)", nullptr,
                 nb::cpp_function(&MdApi::SubscribeMarketData_worker, release_gil()));
  c.def("ReqBack", "(self, data, rtn)", nullptr,
        [](MdApi& s, nb::handle data, nb::handle rtn) { s.delivery.ReqBack(data, rtn); });
  // Accepts its three arguments unread and does nothing, so an error answer passed here leaves no
  // trace in the session.
  c.def_function("OnRspError",
                 "(self, pRspInfo: mdapi.CThostFtdcRspInfoField, nRequestID: int, bIsLast: bool)",
                 nullptr, nb::cpp_function([](MdApi&, nb::handle, nb::handle, nb::handle) {}));
  c.def("sendreq", "(self, reqfuncname, kw: dict = {})", nullptr, &sendreq);
  c.def_function("_whilereq", "(self)", nullptr, nb::cpp_function(&MdApi::whilereq, release_gil()));
  c.def("_checkrsp", "(self)", nullptr, &checkrsp);
  // Despite the name it returns None: the summary goes on _RoadOne. Only prspinfo, nRequestID and
  // bIsLast enter it; rsp, reqfunc and kw are accepted and ignored.
  c.def("to_dict", "(self, rsp, prspinfo, nRequestID, bIsLast, reqfunc, kw={'reqfunc': ''})",
        nullptr,
        [](MdApi& s, nb::handle, nb::handle prspinfo, nb::handle nRequestID, nb::handle bIsLast,
           nb::handle, nb::handle) {
          nb::object note = answer_summary(nRequestID, bIsLast, prspinfo);
          {
            // Room is made before the put, and without the GIL; the guard's block must close
            // before py_put, which handles a Python object.
            velmora::core::GilUnlocked unlocked;
            s.make_room_on_road();
          }
          s.RoadOne->py_put(note);
        });
}

// The two table functions are template arguments, so the slots carry no state of their own and
// reach the tables by calling them.
const PyType_Slot* md_attribute_slots() { return attribute_slots<MdApi, getters, setters>(); }

}  // namespace velmora::bindings
