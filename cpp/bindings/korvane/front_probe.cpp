#include "korvane/foundation/front_probe.h"

#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings/korvane/foundation.h"
#include "core/gil.h"

namespace nb = nanobind;
namespace fd = velmora::korvane::foundation;

namespace velmora::bindings {

void bind_front_probe(nb::module_& m) {
  // The probe result goes on the caller's queue; the connect itself runs
  // without the GIL so other Python threads keep going.
  m.def(
      "_measure_latency",
      [](const std::string& host, long long port, double timeout_sec, nb::handle q) {
        double ms;
        {
          velmora::core::GilUnlocked unlocked;
          ms = fd::measure_latency(host, port, timeout_sec);
        }
        q.attr("put")(ms);
      },
      nb::arg("host"), nb::arg("port"), nb::arg("timeout_sec"), nb::arg("q"),
      nb::sig("def _measure_latency(host, port, timeout_sec, q)"));

  // The default time-out is read from the settings at each call, so tests can
  // shorten it; the signature shows the production value.
  m.def(
      "select_fastest_front",
      [](const std::vector<std::string>& front_addresses, std::optional<double> timeout,
         int max_workers) {
        return fd::select_fastest_front(
            front_addresses, timeout.value_or(core::settings().front_probe_timeout), max_workers);
      },
      nb::arg("front_addresses"), nb::arg("timeout") = nb::none(), nb::arg("max_workers") = 10,
      nb::call_guard<velmora::core::GilUnlocked>(),
      nb::sig("def select_fastest_front(front_addresses, timeout=2.0, max_workers=10)"));
}

}  // namespace velmora::bindings
