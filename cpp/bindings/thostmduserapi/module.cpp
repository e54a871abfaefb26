#include <nanobind/nanobind.h>
#include <nanobind/trampoline.h>

#include "ctp/md_spi.h"
#include "core/python_attach.h"

namespace nb = nanobind;
using velmora::ctp::CThostFtdcMdSpi;

namespace {
struct PyMdSpi : CThostFtdcMdSpi {
  NB_TRAMPOLINE(CThostFtdcMdSpi, 3);
  void OnFrontConnected() override { NB_OVERRIDE(OnFrontConnected); }
  void OnFrontDisconnected(int nReason) override { NB_OVERRIDE(OnFrontDisconnected, nReason); }
  void OnHeartBeatWarning(int nTimeLapse) override { NB_OVERRIDE(OnHeartBeatWarning, nTimeLapse); }
};
}  // namespace

NB_MODULE(thostmduserapi, m) {
  velmora::core::attach_python();
  nb::class_<CThostFtdcMdSpi, PyMdSpi>(m, "CThostFtdcMdSpi")
      .def(nb::init<>())
      .def("OnFrontConnected", &CThostFtdcMdSpi::OnFrontConnected)
      .def("OnFrontDisconnected", &CThostFtdcMdSpi::OnFrontDisconnected, nb::arg("nReason"))
      .def("OnHeartBeatWarning", &CThostFtdcMdSpi::OnHeartBeatWarning, nb::arg("nTimeLapse"));
}
