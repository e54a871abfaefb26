// Building a market-data session: credentials, fronts fastest first, state,
// folders, the CTP API, the four workers. Returns as soon as they run; the
// login happens on the API's callback thread. Ending it at exit.
#include <nanobind/nanobind.h>

#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/gil.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane/kernel/market_data_routes.h"
#include "korvane/sessions/marketdata/md_api.h"

namespace velmora::korvane::marketdata {

namespace nb = nanobind;

MdApi::MdApi(MdApiArgs&& a)
    : delivery(kernel::kMarketDataRoutes, Notify, [this](const std::string& line) { log(line); }) {
  BrokerID = a.preset ? a.preset->BrokerID : a.BrokerID;
  brokerID = a.BrokerID;
  UserID = a.UserID;
  Password = a.Password;
  AppID = kernel::app_id(a);
  // The market-data login carries no AuthCode: a broker without a preset
  // needs none here.
  AuthCode = a.AuthCode.empty() && a.preset ? a.preset->AuthCode : a.AuthCode;
  {
    core::GilUnlocked unlocked;
    choose_fronts(a);
  }
  FTDmaxsize = std::move(a.FTDmaxsize);
  Subscribequeue = std::move(a.Subscribequeue);
  quote_queue = std::move(a.quote_queue);
  Notify = std::move(a.Notify);
  linkwell::ThreadChan* c = nullptr;
  if (nb::try_cast<linkwell::ThreadChan*>(quote_queue.get(), c)) native_quote_ = c;

  // One slot, created full: the watchdog's put waits until the first
  // connection empties it; the limits drive the senders' admissions.
  TimeFrequency = std::make_shared<linkwell::ThreadChan>(1, FTDmaxsize.get());
  TimeFrequency->put_native(kernel::token_message());
  RoadOne = std::make_shared<linkwell::ThreadChan>(0, FTDmaxsize.get());
  sendReqQryqueue = std::make_shared<linkwell::ThreadChan>();
  sendOnRspqueue = std::make_shared<linkwell::ThreadChan>();
  exception_queue = std::make_shared<linkwell::ThreadChan>();

  make_folders(a);
  {
    core::GilUnlocked unlocked;
    start_api(a);
  }
  start_workers();
  kernel::register_live(this, kernel::CloseTurn::MarketData);
}

void MdApi::choose_fronts(const MdApiArgs& a) {
  kernel::Fronts f =
      kernel::fastest_fronts(kernel::front_candidates(a, &kernel::BrokerPreset::MdFrontAddr), "行情地址");
  MdFrontAddr_ = std::move(f.addresses);
  lat = f.lat;
}

void MdApi::make_folders(const MdApiArgs& a) {
  s_ = a.s;
  flowfile = kernel::root_folder(a.flowfile);
  logfile = flowfile + "/logs/" + brokerID + "/" + UserID + "/Md/" + s_;
  flowTrader = flowfile + "/flows/" + BrokerID + "/" + UserID + "/FlowMd/" + s_;
  kernel::make_folder(logfile);
  kernel::make_folder(flowTrader);
}

void MdApi::start_api(const MdApiArgs& a) {
  CMdApi_ = a.ProductionMode
                ? ctp::CThostFtdcMdApi::CreateFtdcMdApi(flowTrader.c_str(), a.bIsUsingUdp,
                                                        a.bIsMulticast, *a.ProductionMode)
                : ctp::CThostFtdcMdApi::CreateFtdcMdApi(flowTrader.c_str(), a.bIsUsingUdp,
                                                        a.bIsMulticast);
  core::py_print(std::string("行情API版本:") + ctp::CThostFtdcMdApi::GetApiVersion() + "\n");
  RegisterFront();
  RegisterSpi();
  Init();
}

void MdApi::start_workers() {
  auto report = linkwell::report_to(exception_queue);
  init_queue =
      std::make_shared<linkwell::WorkThread>([this] { init_notify(); }, report, "MD_init_notify");
  init_queue->start();
  // Its body has nothing to do: nothing reads the failure channel.
  exception = std::make_shared<linkwell::WorkThread>([] {}, linkwell::ReportSink{}, "WorkThread");
  exception->start();
  CheckSubscribeMarketData = std::make_shared<linkwell::WorkThread>(
      [this] { SubscribeMarketData_worker(); }, report, "_SubscribeMarketData");
  CheckSubscribeMarketData->start();
  sendreqqry =
      std::make_shared<linkwell::WorkThread>([this] { whilereq(); }, report, "MD_whilereq");
  sendreqqry->start();
}

bool MdApi::close() {
  if (!closing_.exchange(true)) stop_workers();
  bool ended = true;
  const double wait = core::settings().close_join_timeout;
  for (const WorkerPtr& w : {init_queue, exception, CheckSubscribeMarketData, sendreqqry})
    if (w && !w->on_this_thread() && !w->join(wait)) ended = false;
  return ended;
}

void MdApi::stop_workers() {
  release_api();
  if (!TimeFrequency) return;  // construction failed before its channels
  TimeFrequency->chan().clear();
  sendReqQryqueue->chan().clear();
  kernel::put_text(sendReqQryqueue, "exception");
  // The subscription worker reads the user's channel: it gets its stop item
  // only while it still reads, as the channel may serve another session.
  if (CheckSubscribeMarketData && CheckSubscribeMarketData->is_alive())
    kernel::put_user_stop(Subscribequeue);
}

// As the trading session's Release: nothing of the session is of use once its API is released,
// so its workers are stopped and waited for, and the session's Python object goes with the
// user's last reference.
void MdApi::Release() {
  if (close()) {
    std::lock_guard lk(release_lock_);
    keep_alive.reset();
    return;
  }
  const std::optional<std::string> running =
      kernel::still_running({init_queue, exception, CheckSubscribeMarketData, sendreqqry});
  // A reader still held in a user's channel keeps the session, and its Python object, alive.
  if (running) log(core::now_str() + " -行情接口已释放,线程仍在运行:" + *running + "\n");
}

bool MdApi::close_for_exit() {
  close();
  for (const WorkerPtr& w : {init_queue, CheckSubscribeMarketData, sendreqqry})
    if (w && w->is_alive()) return false;
  return true;
}

void MdApi::let_go() {
  for (linkwell::PyRef* r : {&FTDmaxsize, &Subscribequeue, &quote_queue, &Notify}) r->reset();
  keep_alive.reset();  // may destroy the session
}

MdApi::~MdApi() {
  kernel::unregister_live(this);
  if (CMdApi_) {
    close();
    delete CMdApi_;
  }
}

}  // namespace velmora::korvane::marketdata
