// velmora.libs.thosttraderapi: the package's own CTP trader binding, served by
// the paper exchange.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/trampoline.h>

#include "bindings/thosttraderapi/bind_record.h"
#include "bindings/thosttraderapi/spi_call.h"
#include "ctp/constants.h"
#include "ctp/trader_api.h"
#include "core/python_attach.h"

namespace nb = nanobind;
using namespace velmora::ctp;
using velmora::bindings::record_arg;

namespace {

struct PyTraderSpi : CThostFtdcTraderSpi {
  NB_TRAMPOLINE(CThostFtdcTraderSpi);
  void OnFrontConnected() override { VELMORA_PY_CALLBACK(OnFrontConnected); }
  void OnFrontDisconnected(int nReason) override {
    VELMORA_PY_CALLBACK(OnFrontDisconnected, nReason);
  }
  void OnHeartBeatWarning(int nTimeLapse) override {
    VELMORA_PY_CALLBACK(OnHeartBeatWarning, nTimeLapse);
  }
  void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override {
    VELMORA_PY_CALLBACK(OnRspError, record_arg(pRspInfo), nRequestID, bIsLast);
  }
#define VELMORA_OVERRIDE_RSP(name, Rec, param)                                     \
  void name(Rec* param, CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override { \
    VELMORA_PY_CALLBACK(name, record_arg(param), record_arg(pRspInfo), nRequestID, bIsLast);     \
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

using release_gil = nb::call_guard<nb::gil_scoped_release>;

}  // namespace

NB_MODULE(thosttraderapi, m) {
  velmora::core::attach_python();
#define VELMORA_BIND_RECORD(Rec) velmora::bindings::bind_record<Rec>(m, #Rec);
  VELMORA_CTP_RECORDS(VELMORA_BIND_RECORD)
#undef VELMORA_BIND_RECORD

  auto spi = nb::class_<CThostFtdcTraderSpi, PyTraderSpi>(m, "CThostFtdcTraderSpi")
                 .def(nb::init<>())
                 .def("OnFrontConnected", &CThostFtdcTraderSpi::OnFrontConnected)
                 .def("OnFrontDisconnected", &CThostFtdcTraderSpi::OnFrontDisconnected,
                      nb::arg("nReason"))
                 .def("OnHeartBeatWarning", &CThostFtdcTraderSpi::OnHeartBeatWarning,
                      nb::arg("nTimeLapse"))
                 .def("OnRspError", &CThostFtdcTraderSpi::OnRspError,
                      nb::arg("pRspInfo").none(), nb::arg("nRequestID"), nb::arg("bIsLast"));
#define VELMORA_BIND_RSP(name, Rec, param)                                               \
  spi.def(#name, &CThostFtdcTraderSpi::name, nb::arg(#param).none(),                     \
          nb::arg("pRspInfo").none(), nb::arg("nRequestID"), nb::arg("bIsLast"));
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

  auto api = nb::class_<CThostFtdcTraderApi>(m, "CThostFtdcTraderApi");
  api.def_static(
         "CreateFtdcTraderApi",
         [](const std::string& flow, bool production) {
           return CThostFtdcTraderApi::CreateFtdcTraderApi(flow.c_str(), production);
         },
         nb::arg("pszFlowPath") = "", nb::arg("bIsProductionMode") = true,
         nb::rv_policy::take_ownership)
      .def_static("GetApiVersion", [] { return std::string(CThostFtdcTraderApi::GetApiVersion()); })
      .def("Release", &CThostFtdcTraderApi::Release, release_gil())
      .def("Init", &CThostFtdcTraderApi::Init, release_gil())
      .def("Join", &CThostFtdcTraderApi::Join, release_gil())
      .def("GetTradingDay",
           [](CThostFtdcTraderApi& a) {
             std::string day;
             {
               nb::gil_scoped_release unlocked;
               day = a.GetTradingDay();
             }
             return day;
           })
      .def("GetFrontInfo", &CThostFtdcTraderApi::GetFrontInfo, nb::arg("pFrontInfo"),
           release_gil())
      .def("RegisterFront",
           [](CThostFtdcTraderApi& a, const std::string& addr) {
             nb::gil_scoped_release unlocked;
             a.RegisterFront(addr.c_str());
           },
           nb::arg("pszFrontAddress"))
      .def("RegisterSpi", &CThostFtdcTraderApi::RegisterSpi, nb::arg("pSpi").none(),
           nb::keep_alive<1, 2>(), release_gil())
      .def("SubscribePrivateTopic",
           [](CThostFtdcTraderApi& a, int t) {
             nb::gil_scoped_release unlocked;
             a.SubscribePrivateTopic(static_cast<THOST_TE_RESUME_TYPE>(t));
           },
           nb::arg("nResumeType"))
      .def("SubscribePublicTopic",
           [](CThostFtdcTraderApi& a, int t) {
             nb::gil_scoped_release unlocked;
             a.SubscribePublicTopic(static_cast<THOST_TE_RESUME_TYPE>(t));
           },
           nb::arg("nResumeType"));
#define VELMORA_BIND_REQ(name, Rec, param) \
  api.def(#name, &CThostFtdcTraderApi::name, nb::arg(#param), nb::arg("nRequestID"), release_gil());
  VELMORA_CTP_TRADER_REQ(VELMORA_BIND_REQ)
#undef VELMORA_BIND_REQ

  m.attr("THOST_TERT_RESTART") = static_cast<int>(THOST_TERT_RESTART);
  m.attr("THOST_TERT_RESUME") = static_cast<int>(THOST_TERT_RESUME);
  m.attr("THOST_TERT_QUICK") = static_cast<int>(THOST_TERT_QUICK);
  m.attr("THOST_TERT_NONE") = static_cast<int>(THOST_TERT_NONE);
#define VELMORA_BIND_CODE(name, value) m.attr(#name) = std::string(1, value);
  VELMORA_CTP_CHAR_CODES(VELMORA_BIND_CODE)
#undef VELMORA_BIND_CODE
}
