// The backtest's query sender: the live sender's road (kernel/road_wait.h) for request items that
// something hands it on `_sendReqQryqueue`, since a backtest queues none of its own. An item is
// (request operation, field record, label, request dict), as the live sender's items read in
// Python; the operation is called with the record and the request's number and gives the CTP
// return code. A backtest has no flow controller: every request goes at once. An order insert
// or cancel outlives a bare "Disconnected" by one more note. It numbers each
// request as it takes it, registers it in `_ReqID` and, for a caller that waits, puts the outcome
// on `_BackSuccFail`: True, None, or for an insert or a cancel the broker's error text.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/record_py.h"
#include "core/repr.h"
#include "core/text.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/process_exit.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/return_code.h"
#include "korvane/kernel/trading_hosts.h"
#include "korvane/kernel/served_call.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

// One request item as the sender reads it.
struct SenderItem {
  linkwell::PyRef operation, record;
  std::string label;
  core::NamedValues kw;
};

// The item; none for the empty item, which is passed over. Throws for anything that is no
// request item. GIL not held.
std::optional<SenderItem> read_item(kernel::Item& item) {
  return kernel::with_gil([&]() -> std::optional<SenderItem> {
    nb::object obj = std::move(item).to_python();
    if (obj.is_none()) return std::nullopt;
    if (!(nb::isinstance<nb::tuple>(obj) || nb::isinstance<nb::list>(obj)) || nb::len(obj) != 4)
      throw std::runtime_error("not a request item: " + nb::cast<std::string>(nb::repr(obj)));
    SenderItem r{linkwell::PyRef(nb::borrow(obj[0])), linkwell::PyRef(nb::borrow(obj[1])),
                 nb::cast<std::string>(nb::str(obj[2])),
                 core::named_values_from_python(obj[3], core::Unfit::AsText)};
    if (!r.kw.text("reqfuncname"))
      throw std::runtime_error("a request item without reqfuncname: " +
                               nb::cast<std::string>(nb::repr(obj[3])));
    return r;
  });
}

class BacktestRoad final : public kernel::TradingRoad {
 public:
  explicit BacktestRoad(TraderBackTestApi& s) : TradingRoad(s), s_(s) {}
  bool released() override { return s_.closing(); }
  // A backtest holds no trading API to release.
  bool refused_login() override {
    kernel::end_process(1);
    return true;
  }
  void progress_start() override { s_.queries.progresss = true; }
  // A backtest counts as logged in from its construction on: there is no start-up to show.
  void progress_step() override {}

 private:
  TraderBackTestApi& s_;
};

bool is_order(const std::string& reqfuncname) {
  return reqfuncname == "ReqOrderInsert" || reqfuncname == "ReqOrderAction";
}

linkwell::NativePtr none_message() {
  return kernel::message([] { return nb::object(nb::none()); });
}

}  // namespace

void TraderBackTestApi::whilereq() {
  BacktestRoad holder(*this);
  for (;;) {
    kernel::Item taken = sendReqQryqueue->chan().get();
    if (kernel::is_text(taken, "exception")) return;
    std::optional<SenderItem> item = read_item(taken);
    if (!item) continue;
    const core::NamedValues& kw = item->kw;
    const std::string reqfuncname = *kw.text("reqfuncname");
    const bool wait_return = request_flag(kw, "wait_return");
    const bool no_log = request_flag(kw, "no_log");
    auto outcome = [&](linkwell::NativePtr m) {
      if (wait_return) BackSuccFail->put_native(std::move(m));
    };

    int n;
    {
      std::lock_guard lk(ledger.data_lock);
      n = ++counters.nRequestID;
    }
    queries.add(n, kw);
    const kernel::RoadRequest req{n, reqfuncname, item->label, no_log,
                                [&kw] { return core::repr_value(kw); }, is_order(reqfuncname)};

    // On the road from before the send: an answer may come before the operation returns.
    queries.set_on_road(n);
    int code;
    try {
      code = kernel::with_gil(
          [&] { return nb::cast<int>(item->operation.get()(item->record.get(), n)); });
    } catch (const std::exception& e) {
      // A request that could not be sent fails alone; the requests behind it still go.
      log(core::now_str() + " -" + req.reqoper + ":发送出错,错误信息:" + e.what() +
          ",nRequestID:" + std::to_string(n) + ",参数:" + req.text() + "\n");
      queries.set_on_road(std::nullopt);
      outcome(none_message());
      continue;
    }
    const std::string line = kernel::send_line(req.reqoper, code, n, req.text());
    if (code != 0) {
      // Logged unless no_log; on the console whatever no_log says.
      if (!no_log) log(line, false);
      core::py_write(line + "\n");
      queries.set_on_road(std::nullopt);
      outcome(none_message());
      continue;
    }
    if (!no_log) log(line, false);

    std::optional<kernel::RspInfo> last_info;
    kernel::Waited w = kernel::wait_answers(holder, req, last_info);
    queries.set_on_road(std::nullopt);
    if (w == kernel::Waited::Ended) continue;
    if (w == kernel::Waited::Failed || w == kernel::Waited::TimedOut) {
      log(kernel::lost_answers_line(req));
      outcome(none_message());
    } else if (!kernel::is_error(last_info)) {
      outcome(kernel::reply(true));
    } else if (is_order(reqfuncname)) {
      outcome(kernel::text_message(last_info->ErrorMsg));
    } else {
      outcome(none_message());
    }
  }
}

}  // namespace velmora::korvane::backtest
