// The dated log with the day given, so that tests can move the day on.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "korvane/foundation/logs_txt.h"

namespace nb = nanobind;

void bind_logs_test(nb::module_& m) {
  m.def(
      "logs_txt_on",
      [](const std::string& day, const std::string& e, const std::string& logfile,
         const std::string& sf) {
        nb::gil_scoped_release unlocked;
        velmora::korvane::foundation::logs_txt_on(day, e, logfile, false, sf);
      },
      nb::arg("day"), nb::arg("e"), nb::arg("logfile"), nb::arg("sf") = "");
}
