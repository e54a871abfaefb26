// velmora.libs.thosttraderapi: the package's own CTP trader binding, served by
// the paper exchange.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/trampoline.h>

#include "bindings/thosttraderapi/api_common.h"
#include "bindings/thosttraderapi/bind_record.h"
#include "bindings/thosttraderapi/records.h"
#include "bindings/thosttraderapi/spi_call.h"
#include "core/gil.h"
#include "core/python_attach.h"
#include "ctp/constants.h"
#include "ctp/trader_api.h"

namespace nb = nanobind;
using namespace velmora::ctp;
using velmora::bindings::record_arg;

namespace {

// Builds the Python module that exposes the trader Api, its Spi and the records they exchange. A
// callback enters through a PyTraderSpi override, which takes the GIL, looks up a Python method of
// the same name and passes it copies of the records. Requests go the other way, through Api
// methods that drop the GIL while the C++ call runs. The lists of callbacks, requests and codes
// are macros expanded here, so an override and its binding come from the same list entry.
struct PyTraderSpi : CThostFtdcTraderSpi {
  NB_TRAMPOLINE(CThostFtdcTraderSpi);
  VELMORA_PY_SESSION_CALLBACKS
#define VELMORA_OVERRIDE_RSP(name, Rec, param)                                                     \
  void name(Rec* param, CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override { \
    VELMORA_PY_CALLBACK(name, record_arg(param), record_arg(pRspInfo), nRequestID, bIsLast);       \
  }
  VELMORA_CTP_TRADER_RSP(VELMORA_OVERRIDE_RSP)
#undef VELMORA_OVERRIDE_RSP
#define VELMORA_OVERRIDE_RTN(name, Rec, param) \
  void name(Rec* param) override { VELMORA_PY_CALLBACK(name, record_arg(param)); }
  VELMORA_CTP_TRADER_RTN(VELMORA_OVERRIDE_RTN)
#undef VELMORA_OVERRIDE_RTN
#define VELMORA_OVERRIDE_ERRRTN(name, Rec, param)                       \
  void name(Rec* param, CThostFtdcRspInfoField* pRspInfo) override {    \
    VELMORA_PY_CALLBACK(name, record_arg(param), record_arg(pRspInfo)); \
  }
  VELMORA_CTP_TRADER_ERRRTN(VELMORA_OVERRIDE_ERRRTN)
#undef VELMORA_OVERRIDE_ERRRTN
};

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

}  // namespace

NB_MODULE(thosttraderapi, m) {
  velmora::core::attach_python();
  // record_arg casts a record through its registered Python class, so the record classes must
  // exist before a callback can deliver one.
  velmora::bindings::bind_records_1(m);
  velmora::bindings::bind_records_2(m);
  velmora::bindings::bind_records_3(m);
  velmora::bindings::bind_records_4(m);

  // An instance of a Python subclass is constructed as PyTraderSpi, which is how virtual calls
  // from C++ reach Python methods.
  auto spi = nb::class_<CThostFtdcTraderSpi, PyTraderSpi>(m, "CThostFtdcTraderSpi");
  velmora::bindings::bind_session_callbacks<CThostFtdcTraderSpi>(spi);
// The .none() marks let an override pass a null record, which it received as None, on to the base
// method.
#define VELMORA_BIND_RSP(name, Rec, param)                                                       \
  spi.def(#name, &CThostFtdcTraderSpi::name, nb::arg(#param).none(), nb::arg("pRspInfo").none(), \
          nb::arg("nRequestID"), nb::arg("bIsLast"));
  VELMORA_CTP_TRADER_RSP(VELMORA_BIND_RSP)
#undef VELMORA_BIND_RSP
#define VELMORA_BIND_RTN(name, Rec, param) \
  spi.def(#name, &CThostFtdcTraderSpi::name, nb::arg(#param).none());
  VELMORA_CTP_TRADER_RTN(VELMORA_BIND_RTN)
#undef VELMORA_BIND_RTN
#define VELMORA_BIND_ERRRTN(name, Rec, param) \
  spi.def(#name, &CThostFtdcTraderSpi::name, nb::arg(#param).none(), nb::arg("pRspInfo").none());
  VELMORA_CTP_TRADER_ERRRTN(VELMORA_BIND_ERRRTN)
#undef VELMORA_BIND_ERRRTN

  auto api = nb::class_<CThostFtdcTraderApi>(m, "CThostFtdcTraderApi", nb::is_weak_referenceable());
  api.def_static(
         "CreateFtdcTraderApi",
         [](const std::string& flow, bool production) {
           return CThostFtdcTraderApi::CreateFtdcTraderApi(flow.c_str(), production);
         },
         nb::arg("pszFlowPath") = "", nb::arg("bIsProductionMode") = true,
         nb::rv_policy::take_ownership)
      .def("GetFrontInfo", &CThostFtdcTraderApi::GetFrontInfo, nb::arg("pFrontInfo"), release_gil())
      .def(
          "SubscribePrivateTopic",
          [](CThostFtdcTraderApi& a, int t) {
            velmora::core::GilUnlocked unlocked;
            // Takes a plain int because add_resume_types exports the THOST_TERT constants as ints.
            a.SubscribePrivateTopic(static_cast<THOST_TE_RESUME_TYPE>(t));
          },
          nb::arg("nResumeType"))
      .def(
          "SubscribePublicTopic",
          [](CThostFtdcTraderApi& a, int t) {
            velmora::core::GilUnlocked unlocked;
            a.SubscribePublicTopic(static_cast<THOST_TE_RESUME_TYPE>(t));
          },
          nb::arg("nResumeType"));
  // Needs the class to be weak referenceable, as declared above: the WeakSet of started Apis and
  // weakref.finalize both refer to it weakly.
  velmora::bindings::bind_api_calls<CThostFtdcTraderApi, CThostFtdcTraderSpi>(api);
// With the GIL dropped, a callback on another thread can take it while the request runs.
#define VELMORA_BIND_REQ(name, Rec, param) \
  api.def(#name, &CThostFtdcTraderApi::name, nb::arg(#param), nb::arg("nRequestID"), release_gil());
  VELMORA_CTP_TRADER_REQ(VELMORA_BIND_REQ)
#undef VELMORA_BIND_REQ

  velmora::bindings::add_resume_types(m);
// Each code becomes a str of length 1, the form record fields use, so the two compare equal
// directly.
#define VELMORA_BIND_CODE(name, value) m.attr(#name) = std::string(1, value);
  VELMORA_CTP_CHAR_CODES(VELMORA_BIND_CODE)
#undef VELMORA_BIND_CODE
}
