// The Python methods both Api classes and both Spi classes share.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "ctp/constants.h"

namespace velmora::bindings {

namespace nb = nanobind;

template <class Spi, class Cls>
void bind_session_callbacks(Cls& cls) {
  cls.def(nb::init<>())
      .def("OnFrontConnected", &Spi::OnFrontConnected)
      .def("OnFrontDisconnected", &Spi::OnFrontDisconnected, nb::arg("nReason"))
      .def("OnHeartBeatWarning", &Spi::OnHeartBeatWarning, nb::arg("nTimeLapse"))
      .def("OnRspError", &Spi::OnRspError, nb::arg("pRspInfo").none(), nb::arg("nRequestID"),
           nb::arg("bIsLast"));
}

// Every call that can wait or that reaches the exchange runs without the GIL.
template <class Api, class Cls>
void bind_api_calls(Cls& cls) {
  using release_gil = nb::call_guard<nb::gil_scoped_release>;
  cls.def_static("GetApiVersion", [] { return std::string(Api::GetApiVersion()); })
      .def("Release", &Api::Release, release_gil())
      .def("Init", &Api::Init, release_gil())
      .def("Join", &Api::Join, release_gil())
      .def("GetTradingDay",
           [](Api& a) {
             std::string day;
             {
               nb::gil_scoped_release unlocked;
               day = a.GetTradingDay();
             }
             return day;
           })
      .def(
          "RegisterFront",
          [](Api& a, const std::string& addr) {
            nb::gil_scoped_release unlocked;
            a.RegisterFront(addr.c_str());
          },
          nb::arg("pszFrontAddress"))
      .def("RegisterSpi", &Api::RegisterSpi, nb::arg("pSpi").none(), nb::keep_alive<1, 2>(),
           release_gil());
}

inline void add_resume_types(nb::module_& m) {
  m.attr("THOST_TERT_RESTART") = static_cast<int>(ctp::THOST_TERT_RESTART);
  m.attr("THOST_TERT_RESUME") = static_cast<int>(ctp::THOST_TERT_RESUME);
  m.attr("THOST_TERT_QUICK") = static_cast<int>(ctp::THOST_TERT_QUICK);
  m.attr("THOST_TERT_NONE") = static_cast<int>(ctp::THOST_TERT_NONE);
}

}  // namespace velmora::bindings
