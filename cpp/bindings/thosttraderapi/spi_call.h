// Calls from the exchange's callback thread into a Python subclass of an Spi
// class. The trampoline takes the GIL, hands each record over as a fresh copy
// (None for a null pointer) and reports an exception raised by the Python
// callback through sys.unraisablehook, so the callback thread goes on.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/trampoline.h>

#include <utility>

namespace velmora::bindings {

namespace nb = nanobind;

template <class R>
nb::object record_arg(R* p) {
  return p ? nb::cast(*p, nb::rv_policy::copy) : nb::none();
}

template <class... A>
void call_python_callback(nb::handle method, const char* name, A&&... args) {
  try {
    method(std::forward<A>(args)...);
  } catch (nb::python_error& e) {
    e.discard_as_unraisable(name);
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    PyErr_WriteUnraisable(nb::str(name).ptr());
  }
}

}  // namespace velmora::bindings

// Body of a trampoline override: the Python method if the subclass defines
// one, else the C++ default (which does nothing).
#define VELMORA_PY_CALLBACK(name, ...)                                                   \
  nanobind::gil_scoped_acquire velmora_gil;                                              \
  constexpr uint64_t velmora_hash = nanobind::detail::str_hash(#name);                   \
  nanobind::detail::ticket velmora_ticket(nb_trampoline, #name, velmora_hash, false);    \
  if (velmora_ticket.key.is_valid())                                                     \
    velmora::bindings::call_python_callback(nb_trampoline.base().attr(velmora_ticket.key), \
                                            #name __VA_OPT__(, ) __VA_ARGS__)

// The trampoline overrides both Spi classes share.
#define VELMORA_PY_SESSION_CALLBACKS                                                           \
  void OnFrontConnected() override { VELMORA_PY_CALLBACK(OnFrontConnected); }                 \
  void OnFrontDisconnected(int nReason) override {                                             \
    VELMORA_PY_CALLBACK(OnFrontDisconnected, nReason);                                         \
  }                                                                                            \
  void OnHeartBeatWarning(int nTimeLapse) override {                                           \
    VELMORA_PY_CALLBACK(OnHeartBeatWarning, nTimeLapse);                                       \
  }                                                                                            \
  void OnRspError(velmora::ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) \
      override {                                                                               \
    VELMORA_PY_CALLBACK(OnRspError, velmora::bindings::record_arg(pRspInfo), nRequestID,       \
                        bIsLast);                                                              \
  }
