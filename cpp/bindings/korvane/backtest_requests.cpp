#include "bindings/korvane/backtest_requests.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>

#include "bindings/korvane/ledger_attributes.h"
#include "bindings/korvane/leg_quote.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/backtest/spread_price.h"
#include "korvane/sessions/backtest/order_request.h"
#include "korvane/sessions/requests/session_id.h"

namespace nb = nanobind;
namespace bt = velmora::korvane::backtest;
using bt::TraderBackTestApi;

namespace velmora::bindings {

namespace {

// A login id as the answer carried it (an integer), none before a login answer.
nb::object id_or_none(const std::optional<std::string>& s) {
  return s ? core::to_python(velmora::korvane::trader::requests::id_value(*s))
           : nb::object(nb::none());
}

}  // namespace

void bind_backtest_requests(const SessionClass& c) {
  // Nothing goes to a front: a request a strategy sends is done with.
  c.def_trading("sendreq", [](TraderBackTestApi&, nb::handle, nb::handle) {});
  c.def_trading("insert_order",
                [](TraderBackTestApi& s, nb::handle i) { return bt::insert_order_of(s, i); });
  c.def_trading("get_account", [](TraderBackTestApi& s) {
    return core::to_dict(locked(s, [&] { return s.ledger.AccountDict; }));
  });
  // A NaN volume of leg two compares as no smaller: leg one's volume stands.
  c.def_trading("spread_price", [](TraderBackTestApi&, nb::handle q1, nb::handle q2) {
    // Leg one is read first, so that a refusal names the first leg that is wrong.
    const auto leg1 = leg_from(q1, "quote_leg1");
    const auto leg2 = leg_from(q2, "quote_leg2", NanVolume::NeverSmaller);
    return core::to_dict(bt::spread_price(leg1, leg2));
  });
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
    return id_or_none(locked(a, [&] { return a.queries.FrontID; }));
  };
  t["_SessionID"] = [](TraderBackTestApi& a, nb::handle) {
    return id_or_none(locked(a, [&] { return a.queries.SessionID; }));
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
