// Building a backtest session: the books seeded from the engine and told to the user, the
// folders (what a killed write left in them removed), the workers, then the ready answer. Ending
// it at exit.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/gil.h"
#include "core/on_exit.h"
#include "core/replace_file.h"
#include "core/settings.h"
#include "korvane/rules/backtest/report_csv.h"
#include "korvane/rules/backtest/result_rows.h"
#include "korvane/rules/backtest/seed.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/foundation_use.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/served_call.h"
#include "korvane/kernel/user_channel.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

// Every true rtn is an event; quote events and the replay's end marker go on "quote_queue", which
// is reached only through "rtn_queue" and, when missing, is reported once and its payloads
// dropped; there is no order-answer channel: orders are answered on "ans_queue".
constexpr kernel::Routes kRoutes{.event = {"rtn_queue"},
                               .quote = {"quote_queue", "rtn_queue", true},
                               .order = {},
                               .answer = {"ans_queue"},
                               .any_true_rtn = true,
                               .order_rtn = nullptr,
                               .quote_keys = {"quote", "backtestfinished"},
                               .handover = kernel::Handover::Copy};

// {"instruments": {ids}, "return": True}
linkwell::NativePtr instruments_event(std::vector<std::string> ids) {
  return kernel::message([ids = std::move(ids)] {
    nb::set s;
    for (const std::string& id : ids) s.add(nb::str(id.data(), id.size()));
    return nb::object(kernel::event("instruments", s));
  });
}

linkwell::NativePtr funds_event(ledger::AccountRecord funds) {
  return kernel::message([funds = std::move(funds)] {
    return nb::object(kernel::event("account", core::to_dict(funds)));
  });
}

}  // namespace

TraderBackTestApi::TraderBackTestApi(TraderBackTestArgs&& a) : TradingKernel(kRoutes) {
  engine = std::move(a.backtest);
  quote_dfs = std::move(a.quote_dfs);
  take_shared(a);
  Reqqueue = std::move(a.Reqqueue);
  OnRspqueue = std::move(a.OnRspqueue);
  MarketDataqueue = std::move(a.MarketDataqueue);
  Msgqueue = std::move(a.Msgqueue);
  VMexception_queue = std::move(a.VMexception_queue);
  PrivateTopic = std::move(a.PrivateTopic);
  PublicTopic = std::move(a.PublicTopic);
  native_quote_put_ = kernel::native_channel(quote_queue.get(), "put");
  native_quote_get_ = kernel::native_channel(quote_queue.get(), "get");

  RoadOne = std::make_shared<linkwell::ThreadChan>(0, FTDmaxsize.get());
  for (ChanPtr* chan : {&sendReqQryqueue, &sendOnRspqueue, &OnRtnOrderqueue, &OnRtnTradequeue,
                        &BackSuccFail, &ReturnData, &save_data_queue})
    *chan = std::make_shared<linkwell::ThreadChan>();

  seed(a);
  exception_queue = std::make_shared<linkwell::ThreadChan>();
  make_trading_folders(a.s, a.flowfile, BrokerID);
  remove_stale_report_temporaries();
  // The order file is replaced through temporaries too.
  order_file = std::make_unique<OrderFileClaim>(logfile);
  for (const std::string& line : early_lines_) log(line);
  early_lines_.clear();
  if (order_file->name() != "order.csv")
    log(core::now_str() +
        " -日志目录中order.csv属于另一个尚未以end_backtest结束的回测,本回测的委托写入" +
        order_file->name() + "\n");
  start_workers();
  try {
    tell(kernel::reply(true), kernel::Payload::Answer);
    is_login = true;
    login_bell.ring();
    kernel::register_live(this, kernel::CloseTurn::Trading);
  } catch (...) {
    // The workers hold this object: they end before it unwinds.
    close();
    throw;
  }
}

void TraderBackTestApi::remove_stale_report_temporaries() {
  // An engine whose result folder cannot be read now has its failure logged by the report.
  std::string folder;
  try {
    folder = nb::cast<std::string>(nb::str(engine.get().attr("result_file")));
  } catch (const std::exception&) {
    return;
  }
  core::remove_stale_replacements(folder, kReportFileName);
}

void TraderBackTestApi::tell(const linkwell::NativePtr& payload, kernel::Payload kind) {
  try {
    delivery.ReqBack(payload, kind);
  } catch (const std::exception& e) {
    // The user's channel failed: the session goes on, as the live session does.
    const std::string line = core::now_str() + " -结果无法送达用户通道:" + e.what() + "\n";
    // Before the folders exist the line waits for them.
    if (logfile.empty()) {
      early_lines_.push_back(line);
    } else {
      log(line);
    }
  }
}

void TraderBackTestApi::seed(const TraderBackTestArgs& a) {
  std::vector<std::string> ids;
  for (const ledger::InstrumentRecord& r : a.instruments) ids.push_back(r.InstrumentID);
  {
    core::GilUnlocked unlocked;
    std::lock_guard lk(ledger.data_lock);
    seed_instruments(ledger, a.instruments);
  }
  tell(instruments_event(std::move(ids)), kernel::Payload::Event);

  ledger::PositionBook positions;
  // A spread whose leg has no instrument record is refused as the position operations refuse
  // an unknown instrument: KeyError naming it.
  kernel::key_error_on_unknown([&] {
    core::GilUnlocked unlocked;
    std::lock_guard lk(ledger.data_lock);
    seed_positions(ledger, rates);
    positions = ledger.Position;
  });
  tell(kernel::book_event("pos", std::move(positions)), kernel::Payload::Event);

  ledger::AccountRecord funds;
  {
    core::GilUnlocked unlocked;
    std::lock_guard lk(ledger.data_lock);
    seed_funds(ledger, a.balance);
    funds = ledger.AccountDict;
    result_data.push_back(starting_row(funds));
  }
  tell(funds_event(std::move(funds)), kernel::Payload::Event);
}

// Every worker of the session, in start order, with its stop; the last of them to return on its
// stop item lets the session go.
void TraderBackTestApi::start_workers() {
  workers.report_to(linkwell::report_to(exception_queue));
  workers.let_go_when_all_returned([this] { all_returned(); });
  auto report = [this](Worker who) {
    return [this, base = linkwell::report_to(exception_queue), who](std::string r) {
      base(r);
      worker_failed(r, who);
    };
  };
  using kernel::WorkerStop;
  // The two idle workers of the live session's kind.
  workers.add(sendreqqry, {.body = [this] { whilereq(); },
                           .name = "TD_whilereq",
                           .stop = WorkerStop::own(sendReqQryqueue),
                           .report = report(Worker::other)});
  workers.add(sendrsp, {.body = [this] { checkrsp(); },
                        .stop = WorkerStop::own(sendOnRspqueue),
                        .report = report(Worker::other)});
  // The order-return consumer runs only where the user started it; its stop item waits for it.
  workers.add_stop(OnRtnOrderqueue);
  // However the replay and the save thread end, the order file goes once both have.
  order_file_users_ = quote_queue.get().is_none() ? 1 : 2;
  if (!quote_queue.get().is_none()) {
    quote_reading_ = true;
    workers.add(newquote, {.body =
                               [this] {
                                 core::OnExit ended{[this] { quote_reading_ended(); }};
                                 NewQuote();
                                 quote_thread_returned();
                               },
                           .stop = WorkerStop::user(quote_queue, false, native_quote_put_),
                           .report = report(Worker::quote_thread),
                           .listed = true});
    // The replay ends on replay_stop, which the quote thread asks as it returns.
    workers.add(testquote, {.body =
                                [this] {
                                  core::OnExit use{[this] { order_file_user_gone(); }};
                                  backtest_quote();
                                },
                            .report = report(Worker::replay),
                            .listed = true});
  }
  workers.add(reqoperation, {.body = [this] { ReqOperation(); },
                             .stop = WorkerStop::user(Reqqueue),
                             .report = report(Worker::other),
                             .listed = true});
  workers.add(savedata, {.body =
                             [this] {
                               core::OnExit use{[this] { order_file_user_gone(); }};
                               save_data();
                             },
                         .stop = WorkerStop::own(save_data_queue),
                         .report = report(Worker::other),
                         .listed = true});
  workers.start_all();
}

void TraderBackTestApi::all_returned() {
  // Nothing of the session runs any more, and it lets go of itself. Its Python object is dropped
  // on the interpreter's main thread, never on a worker's, which the session's end would have to
  // wait for.
  nb::gil_scoped_acquire gil;
  nb::object self = keep_alive.take();
  if (!self.is_valid()) return;
  auto drop = [](void* p) {
    Py_DECREF(static_cast<PyObject*>(p));
    return 0;
  };
  if (Py_AddPendingCall(drop, self.ptr()) == 0) {
    self.release();
  } else {
    keep_alive = linkwell::PyRef(std::move(self));  // kept until the exit lets go of it
  }
}

void TraderBackTestApi::push(const kernel::Delivery::Targets& targets, kernel::Payload kind,
                             const linkwell::NativePtr& payload) {
  try {
    delivery.deliver(targets, kind, payload);
  } catch (const std::exception& e) {
    log(core::now_str() + " -结果无法送达用户通道:" + e.what() + "\n");
  }
}

void TraderBackTestApi::push_chart(const ChartPoint& point) {
  engine.get().attr("push_draw_data")(
      nb::arg("current_datetime") = core::to_python(point.current_datetime),
      nb::arg("current_balance") = point.current_balance,
      nb::arg("pre_balance") = point.pre_balance,
      nb::arg("current_risk_ratio") = point.current_risk_ratio);
}

void TraderBackTestApi::worker_failed(const std::string& report, Worker who) {
  if (closing()) return;
  log(core::now_str() + " -回测线程出错:" + report + "\n");
  if (who == Worker::other) return;
  replay_stop.request_stop();
  // While the quote thread still reads, the marker goes behind the quotes released before it.
  if (who == Worker::replay) {
    try {
      end_marker_to_strategy();
      return;
    } catch (const std::exception& e) {
      log(core::now_str() + " -回测结束标记未送达:" + e.what() + "\n");
    }
  }
  deliver_end_marker();
}

void TraderBackTestApi::end_marker_to_strategy() {
  {
    std::lock_guard lk(quote_reading_lock_);
    if (quote_reading_) {
      put_end_marker();
      marker_put_ = true;
      return;
    }
  }
  deliver_end_marker();
}

void TraderBackTestApi::quote_reading_ended() {
  {
    std::lock_guard lk(quote_reading_lock_);
    quote_reading_ = false;
    if (!marker_put_) return;
  }
  // Put after the stop item the thread took last; a marker it passed on is not given twice.
  if (!closing()) deliver_end_marker();
}

void TraderBackTestApi::quote_thread_returned() {
  end_asked_ = true;
  replay_stop.request_stop();
}

kernel::GetFailed TraderBackTestApi::after_failed_get() const {
  return closing() || save_ended_ ? kernel::GetFailed::Stop : kernel::GetFailed::ReadAgain;
}

void TraderBackTestApi::order_file_user_gone() {
  if (--order_file_users_ == 0) order_file->release();
}

void TraderBackTestApi::deliver_end_marker() {
  if (end_delivered_.exchange(true)) return;
  try {
    delivery.ReqBack(kernel::message([] {
                       nb::dict d;
                       d["backtestfinished"] = "backtestfinished";
                       d["return"] = true;
                       return nb::object(d);
                     }),
                     kernel::Payload::Quote);
  } catch (const std::exception& e) {
    log(core::now_str() + " -回测结束标记未送达:" + e.what() + "\n");
  }
}

void TraderBackTestApi::close() {
  const bool stopped = workers.stop_all([this] {
    login_bell.ring();
    replay_stop.request_stop();
  });
  if (stopped) workers.wait(core::settings().close_join_timeout);
}

bool TraderBackTestApi::close_for_exit() {
  close();
  return !workers.any_alive();
}

void TraderBackTestApi::let_go() {
  drop({&engine, &quote_dfs, &FTDmaxsize, &Reqqueue, &Notify, &OnRspqueue, &MarketDataqueue,
        &Msgqueue, &Subscribequeue, &quote_queue, &VMexception_queue, &PrivateTopic, &PublicTopic});
}

TraderBackTestApi::~TraderBackTestApi() {
  kernel::unregister_live(this);
  core::GilUnlocked unlocked;
  close();
  workers.drop_workers();
}

}  // namespace velmora::korvane::backtest
