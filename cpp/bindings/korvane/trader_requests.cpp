// TraderApi: the request engine as Python reaches it: sendreq, the request test of the answer
// consumer, the sender and dispatcher bodies, result delivery and the exercise record.
#include <nanobind/nanobind.h>

#include <string>

#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "core/py_text.h"
#include "core/record_py.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
using velmora::korvane::trader::TraderApi;
namespace trader = velmora::korvane::trader;
namespace requests = velmora::korvane::trader::requests;

namespace velmora::bindings {

namespace {

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

void sendreq(TraderApi& self, nb::handle reqfuncname, nb::handle kw) {
  std::string name = velmora::core::py_text(reqfuncname, "reqfuncname");
  // No request name holds a NUL: refused as an instrument id holding one is, not passed over as
  // a name not served.
  velmora::core::refuse_nul(name, "reqfuncname", "request name");
  if (!nb::isinstance<nb::dict>(kw)) throw nb::type_error("kw must be a dict");
  auto req = requests::request_from_python(kw);
  // What was done before a failure stays done in the caller's dict too.
  try {
    velmora::core::GilUnlocked unlocked;
    trader::user_sendreq(self, name, req);
  } catch (...) {
    requests::write_back(*req, kw);
    throw;
  }
  requests::write_back(*req, kw);
}

nb::object local_req(TraderApi& self, nb::handle nRequestID, nb::handle req) {
  int n = 0;
  if (!nb::try_cast(nRequestID, n)) return nb::none();
  std::string which = req.is_none() ? std::string() : velmora::core::text_form(req);
  bool yes;
  {
    velmora::core::GilUnlocked unlocked;
    yes = trader::local_req(self, n, which);
  }
  return yes ? nb::object(nb::bool_(true)) : nb::none();
}

}  // namespace

void bind_trader_requests(const SessionClass& c) {
  c.def("_local_req", "(self, nRequestID, req='req')", nullptr, &local_req);
  c.def_trading("sendreq", &sendreq);
  c.def_function("_whilereq_order", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::whilereq_order, release_gil()));
  // The trade-return consumer's body, as the session's own thread runs it.
  c.def_trading_function("_checkOnRtnTrade",
                         nb::cpp_function(&TraderApi::checkOnRtnTrade, release_gil()));
  c.def_function("_OrderOperation", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::OrderOperation, release_gil()));
  c.def_function(
      "ReqExecOrderInsert", "(self)", nullptr,
      nb::cpp_function([](TraderApi& self) { trader::ReqExecOrderInsert(self); }, release_gil()));
}

}  // namespace velmora::bindings
