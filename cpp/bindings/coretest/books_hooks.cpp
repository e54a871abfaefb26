// _coretest.books: the calendar rules of the instrument book, and what a caller waiting on a
// request receives, for the start-up loading tests.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <any>
#include <ctime>
#include <optional>
#include <string>

#include "korvane/kernel/answer_forms.h"
#include "korvane/rules/market/calendar.h"
#include "korvane/sessions/requests/outcomes.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace kernel = velmora::korvane::kernel;
namespace trader = velmora::korvane::trader;
namespace market = velmora::korvane::trader::market;
using velmora::korvane::trader::TraderApi;

namespace velmora::coretest {

void bind_books_hooks(nb::module_ h) {
  h.def(
      "cache_is_stale",
      [](double mtime, double now, int night, int day) {
        return market::cache_is_stale(mtime, now, {night, day});
      },
      nb::arg("mtime"), nb::arg("now"), nb::arg("night") = 18, nb::arg("day") = 6);
  h.def("price_decimals", &market::price_decimals, nb::arg("tick"));
  h.def(
      "expiry_of",
      [](const std::string& ExpireDate, double now, bool from_moment) {
        market::Expiry e =
            market::expiry_of(ExpireDate, static_cast<std::time_t>(now), from_moment);
        return nb::make_tuple(e.expire_rest_days, e.pre_expire_days, e.last_day_pre_expire_month);
      },
      nb::arg("ExpireDate"), nb::arg("now"), nb::arg("from_moment") = false);
  // What the caller waiting on request n receives, or None after timeout seconds.
  h.def(
      "take_result",
      [](nb::handle api, int n, double timeout) {
        std::optional<std::any> r;
        {
          nb::gil_scoped_release unlocked;
          r = velmora::korvane::trader::outcomes(*nb::inst_ptr<TraderApi>(api))
                  .wait_result(n, timeout);
        }
        linkwell::NativePtr form = r ? kernel::answer_result(*r) : nullptr;
        return form ? form->to_python() : nb::object(nb::none());
      },
      nb::arg("api"), nb::arg("nRequestID"), nb::arg("timeout"));
  // The sender's outcome for the caller waiting on request n: True, False, or None when
  // none came within timeout seconds.
  h.def(
      "take_outcome",
      [](nb::handle api, int n, double timeout) {
        using velmora::korvane::trader::requests::Outcome;
        Outcome o;
        {
          nb::gil_scoped_release unlocked;
          o = velmora::korvane::trader::outcomes(*nb::inst_ptr<TraderApi>(api))
                  .wait_outcome(n, timeout);
        }
        if (o == Outcome::TimedOut) return nb::object(nb::none());
        return nb::object(nb::bool_(o == Outcome::Success));
      },
      nb::arg("api"), nb::arg("nRequestID"), nb::arg("timeout"));
}

}  // namespace velmora::coretest
