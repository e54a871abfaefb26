// velmora.libs.thostmduserapi: the package's own CTP market-data binding,
// served by the paper exchange. The record classes are those of
// velmora.libs.thosttraderapi (one Python class per record type).
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>
#include <nanobind/trampoline.h>

#include <string>
#include <vector>

#include "bindings/thosttraderapi/api_common.h"
#include "bindings/thosttraderapi/spi_call.h"
#include "core/gil.h"
#include "core/python_attach.h"
#include "ctp/constants.h"
#include "ctp/md_api.h"

namespace nb = nanobind;
using namespace velmora::ctp;
using velmora::bindings::record_arg;

namespace {

// Passes the C++ callbacks on to a Python subclass's methods. The answer callbacks come from the
// list VELMORA_CTP_MD_RSP, which the module expands again to bind them, so an entry added there
// gains both its override and its binding.
struct PyMdSpi : CThostFtdcMdSpi {
  NB_TRAMPOLINE(CThostFtdcMdSpi);
  VELMORA_PY_SESSION_CALLBACKS
#define VELMORA_OVERRIDE_RSP(name, Rec, param)                                                     \
  void name(Rec* param, CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override { \
    VELMORA_PY_CALLBACK(name, record_arg(param), record_arg(pRspInfo), nRequestID, bIsLast);       \
  }
  VELMORA_CTP_MD_RSP(VELMORA_OVERRIDE_RSP)
#undef VELMORA_OVERRIDE_RSP
  void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) override {
    VELMORA_PY_CALLBACK(OnRtnDepthMarketData, record_arg(pDepthMarketData));
  }
};

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

// Instrument ids arrive as str or as UTF-8 bytes.
std::vector<std::string> instrument_ids(nb::handle ids, int count) {
  // count cuts the list short: 5 ids with count 3 give 3. A count above the length gives all of
  // them, and so does a negative one, which the size never equals.
  std::vector<std::string> out;
  for (nb::handle h : ids) {
    // Tested before the item is read, so items past count are not converted and cannot raise.
    if (static_cast<int>(out.size()) == count) break;
    if (nb::isinstance<nb::bytes>(h)) {
      nb::bytes b = nb::borrow<nb::bytes>(h);
      out.emplace_back(b.c_str(), b.size());
    } else {
      out.push_back(nb::cast<std::string>(h));
    }
  }
  return out;
}

template <class F>
int with_id_array(std::vector<std::string>& ids, F&& call) {
  // The pointers lead into the strings of ids, so ids must stay unchanged until call returns. The
  // number passed is that of the ids read, not the caller's nCount: 2 ids with nCount 5 pass 2.
  std::vector<char*> ptrs;
  for (auto& s : ids) ptrs.push_back(s.data());
  velmora::core::GilUnlocked unlocked;
  return call(ptrs.data(), static_cast<int>(ptrs.size()));
}

}  // namespace

NB_MODULE(thostmduserapi, m) {
  velmora::core::attach_python();
  // Imported first, as the callbacks below take record classes registered there. The macro then
  // puts the same class objects into this module, so isinstance agrees across both.
  nb::module_ trader = nb::module_::import_("velmora.libs.thosttraderapi");
#define VELMORA_EXPORT_RECORD(Rec) m.attr(#Rec) = trader.attr(#Rec);
  VELMORA_CTP_RECORDS(VELMORA_EXPORT_RECORD)
#undef VELMORA_EXPORT_RECORD

  auto spi = nb::class_<CThostFtdcMdSpi, PyMdSpi>(m, "CThostFtdcMdSpi");
  velmora::bindings::bind_session_callbacks<CThostFtdcMdSpi>(spi);
  // none() lets None stand for a null record pointer, which nanobind otherwise refuses.
  spi.def("OnRtnDepthMarketData", &CThostFtdcMdSpi::OnRtnDepthMarketData,
          nb::arg("pDepthMarketData").none());
#define VELMORA_BIND_RSP(name, Rec, param)                                                   \
  spi.def(#name, &CThostFtdcMdSpi::name, nb::arg(#param).none(), nb::arg("pRspInfo").none(), \
          nb::arg("nRequestID"), nb::arg("bIsLast"));
  VELMORA_CTP_MD_RSP(VELMORA_BIND_RSP)
#undef VELMORA_BIND_RSP

  auto api = nb::class_<CThostFtdcMdApi>(m, "CThostFtdcMdApi", nb::is_weak_referenceable());
  velmora::bindings::bind_api_calls<CThostFtdcMdApi, CThostFtdcMdSpi>(api);
  api.def_static(
         "CreateFtdcMdApi",
         [](const std::string& flow, bool udp, bool multicast, bool production) {
           // The factory gives a raw pointer; with take_ownership the Python object deletes it
           // when it is itself destroyed.
           return CThostFtdcMdApi::CreateFtdcMdApi(flow.c_str(), udp, multicast, production);
         },
         nb::arg("pszFlowPath") = "", nb::arg("bIsUsingUdp") = false,
         nb::arg("bIsMulticast") = false, nb::arg("bIsProductionMode") = true,
         nb::rv_policy::take_ownership)
      .def("ReqUserLogin", &CThostFtdcMdApi::ReqUserLogin, nb::arg("pReqUserLoginField"),
           nb::arg("nRequestID"), release_gil())
      .def(
          "SubscribeMarketData",
          [](CThostFtdcMdApi& a, nb::handle ids, int count) {
            // The ids are read with the GIL held, and v owns them for the whole call. A
            // release_gil guard on this binding would drop the GIL before the reading.
            auto v = instrument_ids(ids, count);
            return with_id_array(v, [&](char** p, int n) { return a.SubscribeMarketData(p, n); });
          },
          nb::arg("ppInstrumentID"), nb::arg("nCount"))
      .def(
          "UnSubscribeMarketData",
          [](CThostFtdcMdApi& a, nb::handle ids, int count) {
            auto v = instrument_ids(ids, count);
            return with_id_array(v, [&](char** p, int n) { return a.UnSubscribeMarketData(p, n); });
          },
          nb::arg("ppInstrumentID"), nb::arg("nCount"));

  velmora::bindings::add_resume_types(m);
}
