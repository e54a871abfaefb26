// MdBackTestApi as Python reaches it: the constructor, ReqBack and _Join, with the live
// client's attributes.
#include <nanobind/nanobind.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>

#include <new>
#include <utility>

#include "bindings/korvane/attribute_slots.h"
#include "bindings/korvane/session_args.h"
#include "bindings/korvane/trader_bind.h"
#include "korvane/sessions/backtest/md_backtest_api.h"
#include "korvane/kernel/foundation_use.h"

namespace nb = nanobind;
using velmora::korvane::backtest::MdBackTestApi;
using velmora::korvane::backtest::MdBackTestArgs;

namespace velmora::bindings {

namespace {

// Positions in the tuple construct() receives, which leaves out self, so kbacktest is 0 and
// kParamCount comes out as 10. The enumerators must stay in the order the arguments are passed; a
// new parameter goes before kParamCount, and the number in the error text below changes with it.
enum Param {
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

// Whatever can refuse an argument is read into args first; only then is the C++ object built in
// the storage nanobind has set aside. A read that raises therefore leaves self not ready, and a
// later call may still initialise it.
void construct(nb::handle self, nb::args a) {
  if (a.size() != kParamCount) throw nb::type_error("MdBackTestApi takes 10 parameters");
  if (nb::inst_ready(self)) throw nb::type_error("MdBackTestApi is already initialised");
  MdBackTestArgs args;
  // Only the quote_dfs attribute of the backtest object is taken; an object without it raises
  // AttributeError here, before anything is built.
  args.quote_dfs = ref(at(a, kbacktest).attr("quote_dfs"));
  args.Subscribequeue = ref(at(a, kSubscribequeue));
  args.quote_queue = ref(at(a, kquote_queue));
  args.Notify = ref(at(a, kNotify));
  args.FTDmaxsize = ref(at(a, kFTDmaxsize));
  args.ProductionMode = ref(at(a, kProductionMode));
  args.s = text(at(a, ks), "s");
  args.flowfile =
      nb::cast<bool>(nb::bool_(at(a, kflowfile))) ? text(at(a, kflowfile), "flowfile") : "";

  MdBackTestApi* api = nb::inst_ptr<MdBackTestApi>(self);
  // The attributes stand before the ready answer goes out, as the object is ready then.
  auto set = [&](const char* name, nb::handle v) { set_plain_attribute(self, name, v); };
  // The object must be constructed before inst_mark_ready: from that mark on nanobind casts self
  // to MdBackTestApi& and runs the destructor when the Python object dies.
  new (api) MdBackTestApi(std::move(args));
  nb::inst_mark_ready(self);
  api->python_object = self.ptr();
  set("_BrokerID", nb::str(""));
  set("csvfiles", nb::dict());
  set("submap", nb::dict());
  set("_UserID", nb::str(""));
  set("_Password", nb::str(""));
  set("_AppID", nb::str(""));
  set("_AuthCode", nb::str(""));
  set("_MdFrontAddr", nb::str(""));
  set("quote_dfs", api->quote_dfs.get());
  set("_nRequestID", nb::int_(0));
  set("_quote_queue", api->quote_queue.get());
  set("_Subscribequeue", api->Subscribequeue.get());
  set("_Notify", api->Notify.get());
  set("_s", nb::str(api->s_.c_str()));
  set("_FTDmaxsize", api->FTDmaxsize.get());
  set("_subsymbols", nb::set());
  set("_TimeFrequency", nb::cast(api->TimeFrequency));
  set("_RoadOne", nb::cast(api->RoadOne));
  set("_sendReqQryqueue", nb::cast(api->sendReqQryqueue));
  set("_sendOnRspqueue", nb::cast(api->sendOnRspqueue));
  set("_is_login", nb::bool_(false));
  set("_Quote", nb::dict());
  set("_UnsubQuote", nb::set());
  set("threads", nb::list());
  set("_exception_queue", nb::cast(api->exception_queue));
  set("_ReqID", nb::dict());
  set("Disconnected", nb::bool_(false));
  // A code without a text gets "", so the five keys are present in any case.
  nb::dict reasons;
  for (int code : {4097, 4098, 8193, 8194, 8195})
    reasons[nb::int_(code)] = velmora::korvane::kernel::disconnect_reason(code).value_or("");
  set("_nReason", reasons);
  set("_flowfile", nb::str(api->flowfile.c_str()));
  set("_logfile", nb::str(api->logfile.c_str()));
  set("flowTrader", nb::str(api->flowTrader.c_str()));
  set("blsProductionMode", api->ProductionMode.get());
  api->ready();
}

}  // namespace

nb::object md_backtest_init_impl() {
  // Only the positional tuple is handed on to construct(), so the ten values must arrive by
  // position.
  return nb::cpp_function(
      [](nb::handle self, nb::args a, nb::kwargs) { construct(self, std::move(a)); });
}

void bind_md_backtest(const SessionClass& c) {
  c.def("_Join", "(self)", nullptr, [](MdBackTestApi&) {});
  // ReqBack keeps the GIL, since data and rtn reach the session's delivery as Python objects.
  c.def("ReqBack", "(self, data, rtn)", nullptr,
        [](MdBackTestApi& s, nb::handle data, nb::handle rtn) { s.delivery.ReqBack(data, rtn); });
}

}  // namespace velmora::bindings
