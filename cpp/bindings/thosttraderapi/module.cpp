#include <nanobind/nanobind.h>
#include <nanobind/trampoline.h>

#include "ctp/constants.h"
#include "ctp/trader_spi.h"
#include "core/python_attach.h"

namespace nb = nanobind;
using velmora::ctp::CThostFtdcTraderSpi;

namespace {
// Lets Python subclasses override the callbacks; the trampoline takes the GIL
// when the paper exchange's callback thread calls into Python.
struct PyTraderSpi : CThostFtdcTraderSpi {
  NB_TRAMPOLINE(CThostFtdcTraderSpi, 3);
  void OnFrontConnected() override { NB_OVERRIDE(OnFrontConnected); }
  void OnFrontDisconnected(int nReason) override { NB_OVERRIDE(OnFrontDisconnected, nReason); }
  void OnHeartBeatWarning(int nTimeLapse) override { NB_OVERRIDE(OnHeartBeatWarning, nTimeLapse); }
};
}  // namespace

NB_MODULE(thosttraderapi, m) {
  velmora::core::attach_python();
  nb::class_<CThostFtdcTraderSpi, PyTraderSpi>(m, "CThostFtdcTraderSpi")
      .def(nb::init<>())
      .def("OnFrontConnected", &CThostFtdcTraderSpi::OnFrontConnected)
      .def("OnFrontDisconnected", &CThostFtdcTraderSpi::OnFrontDisconnected, nb::arg("nReason"))
      .def("OnHeartBeatWarning", &CThostFtdcTraderSpi::OnHeartBeatWarning, nb::arg("nTimeLapse"));
  m.attr("THOST_TERT_RESTART") = static_cast<int>(velmora::ctp::THOST_TERT_RESTART);
  m.attr("THOST_TERT_RESUME") = static_cast<int>(velmora::ctp::THOST_TERT_RESUME);
  m.attr("THOST_TERT_QUICK") = static_cast<int>(velmora::ctp::THOST_TERT_QUICK);
  m.attr("THOST_TERT_NONE") = static_cast<int>(velmora::ctp::THOST_TERT_NONE);
}
