#include "bindings/korvane/backtest_requests.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>

#include "bindings/korvane/ledger_attributes.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"

namespace nb = nanobind;
namespace bt = velmora::korvane::backtest;
using bt::TraderBackTestApi;

namespace velmora::bindings {

namespace {

nb::object text_or_none(const std::optional<std::string>& s) {
  return s ? nb::object(nb::str(s->data(), s->size())) : nb::object(nb::none());
}

}  // namespace

void bind_backtest_requests(const SessionClass& c) {
  c.def_function("_checkOnRtnOrder", "(self)", nullptr,
                 nb::cpp_function(&TraderBackTestApi::checkOnRtnOrder,
                                  nb::call_guard<velmora::core::GilUnlocked>()));
}

void add_backtest_request_getters(std::map<std::string, AttrGetter<TraderBackTestApi>>& t) {
  t["_ReqID"] = [](TraderBackTestApi& a, nb::handle) {
    std::map<int, core::NamedValues> all;
    {
      velmora::core::GilUnlocked unlocked;
      all = a.queries.requests();
    }
    nb::dict d;
    for (const auto& [n, kw] : all) d[nb::int_(n)] = core::to_python(kw);
    return nb::object(d);
  };
  t["_FrontID"] = [](TraderBackTestApi& a, nb::handle) {
    return text_or_none(locked(a, [&] { return a.queries.FrontID; }));
  };
  t["_SessionID"] = [](TraderBackTestApi& a, nb::handle) {
    return text_or_none(locked(a, [&] { return a.queries.SessionID; }));
  };
  t["progresss"] = [](TraderBackTestApi& a, nb::handle) {
    return a.queries.progresss ? nb::object(nb::str("|")) : nb::object(nb::bool_(false));
  };
  t["_CancelOrderDict"] = [](TraderBackTestApi& a, nb::handle) {
    auto copy = locked(a, [&] { return a.queries.CancelOrderDict; });
    return nb::object(korvane::kernel::to_python(copy));
  };
}

}  // namespace velmora::bindings
