// Result delivery: every answer and event reaches the user's Notify channels as a deep copy,
// so the user never shares a live book entry with the session's threads.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <string>

#include "core/text.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

namespace {

nb::object deep_copy(nb::handle data) {
  return nb::module_::import_("copy").attr("deepcopy")(data);
}

// A channel the user did not give: that delivery is skipped, and the first time for each key
// the log says why. Called with the GIL held; the log is written without it.
void report_missing(TraderApi& s, const char* key) {
  if (!s.requests_->first_missing(key)) return;
  std::string line = core::now_str() + " -Notify中没有" + key + ",结果未送达,此后同类结果均不送达\n";
  nb::gil_scoped_release unlocked;
  s.log(line);
}

void put(nb::handle chan, nb::handle copy) { chan.attr("put")(copy); }

}  // namespace

void ReqBack(TraderApi& s, nb::handle data, nb::handle rtn) {
  nb::object notify = s.Notify_.get();
  auto has = [&](const char* key) { return nb::cast<bool>(notify.attr("__contains__")(key)); };
  auto data_has = [&](const char* key) {
    return nb::hasattr(data, "__contains__") &&
           nb::cast<bool>(data.attr("__contains__")(key));
  };
  const char* key = nullptr;
  if (rtn.is(Py_True)) {
    if (!has("rtn_queue")) return;
    key = data_has("quote") ? "quote_queue" : "rtn_queue";
  } else if (nb::isinstance<nb::str>(rtn) && nb::cast<std::string_view>(rtn) == "order") {
    key = "ans_order_queue";
  } else {
    if (!has("ans_queue")) return;
    key = "ans_queue";
  }
  if (!has(key)) return report_missing(s, key);
  nb::object chan = notify[key];
  put(chan, deep_copy(data));
}

}  // namespace velmora::korvane::trader::requests
