// The Python methods both Api classes and both Spi classes share.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <cstdint>
#include <string>

#include "core/gil.h"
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

// The Api keeps the Python Spi it was given alive until Release (or its own
// end), so a session that holds its Api and is its Api's Spi forms no cycle
// that outlives Release. The references sit in a dict on the Api class.
template <class Api>
nb::dict registered_spis() {
  return nb::borrow<nb::dict>(nb::type<Api>().attr("_spis"));
}

// Every call that can wait or that reaches the exchange runs without the GIL.
template <class Api, class Spi, class Cls>
void bind_api_calls(Cls& cls) {
  using release_gil = nb::call_guard<velmora::core::GilUnlocked>;
  cls.attr("_spis") = nb::dict();
  // Started API objects, released at interpreter exit so that no callback
  // thread calls into an interpreter that is going away.
  cls.attr("_live") = nb::module_::import_("weakref").attr("WeakSet")();
  // The channels' exit hook (velmora.linkwell) parks the threads that come back to the GIL after
  // it: registered first, it runs after this one, while a callback may still use a channel.
  nb::module_::import_("velmora.linkwell");
  nb::module_::import_("atexit").attr("register")(nb::cpp_function([] {
    nb::object live = nb::module_::import_("builtins").attr("list")(nb::type<Api>().attr("_live"));
    for (nb::handle api : live) api.attr("Release")();
  }));
  cls.def_static("GetApiVersion", [] { return std::string(Api::GetApiVersion()); })
      .def("Release",
           [](nb::handle self) {
             Api* api = nb::cast<Api*>(self);
             {
               velmora::core::GilUnlocked unlocked;
               api->Release();
             }
             nb::int_ key(reinterpret_cast<uintptr_t>(self.ptr()));
             registered_spis<Api>().attr("pop")(key, nb::none());
           })
      .def("Init",
           [](nb::handle self) {
             Api* api = nb::cast<Api*>(self);
             nb::type<Api>().attr("_live").attr("add")(self);
             velmora::core::GilUnlocked unlocked;
             api->Init();
           })
      .def("Join", &Api::Join, release_gil())
      .def("GetTradingDay",
           [](Api& a) {
             std::string day;
             {
               velmora::core::GilUnlocked unlocked;
               day = a.GetTradingDay();
             }
             return day;
           })
      .def(
          "RegisterFront",
          [](Api& a, const std::string& addr) {
            velmora::core::GilUnlocked unlocked;
            a.RegisterFront(addr.c_str());
          },
          nb::arg("pszFrontAddress"))
      .def(
          "RegisterSpi",
          [](nb::handle self, nb::handle spi) {
            Api* api = nb::cast<Api*>(self);
            Spi* p = spi.is_none() ? nullptr : nb::cast<Spi*>(spi);
            nb::dict spis = registered_spis<Api>();
            nb::int_ key(reinterpret_cast<uintptr_t>(self.ptr()));
            if (!spis.contains(key)) {
              // Forget the Spi when the Api goes without Release.
              nb::module_::import_("weakref").attr("finalize")(self, spis.attr("pop"), key,
                                                               nb::none());
            }
            spis[key] = spi;
            velmora::core::GilUnlocked unlocked;
            api->RegisterSpi(p);
          },
          nb::arg("pSpi").none());
}

inline void add_resume_types(nb::module_& m) {
  m.attr("THOST_TERT_RESTART") = static_cast<int>(ctp::THOST_TERT_RESTART);
  m.attr("THOST_TERT_RESUME") = static_cast<int>(ctp::THOST_TERT_RESUME);
  m.attr("THOST_TERT_QUICK") = static_cast<int>(ctp::THOST_TERT_QUICK);
  m.attr("THOST_TERT_NONE") = static_cast<int>(ctp::THOST_TERT_NONE);
}

}  // namespace velmora::bindings
