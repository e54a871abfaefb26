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
#include "korvane/kernel/user_channel.h"
#include "korvane/sessions/marketdata/md_api.h"

namespace velmora::korvane::marketdata {

namespace nb = nanobind;

// Log lines from the callback thread and the workers go to one file, whole, under the log's own
// lock: the session keeps no books.
MdApi::MdApi(MdApiArgs&& a) : SessionKernel(kernel::kMarketDataRoutes, nullptr) {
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
  take_shared(a);
  native_quote_ = kernel::native_channel(quote_queue.get(), "put");

  // One slot, created full: the watchdog's put waits until the first
  // connection empties it; the limits drive the senders' admissions.
  TimeFrequency = std::make_shared<linkwell::ThreadChan>(1, FTDmaxsize.get());
  TimeFrequency->put_native(kernel::token_message());
  RoadOne = std::make_shared<linkwell::ThreadChan>(0, FTDmaxsize.get());
  sendReqQryqueue = std::make_shared<linkwell::ThreadChan>();
  sendOnRspqueue = std::make_shared<linkwell::ThreadChan>();
  exception_queue = std::make_shared<linkwell::ThreadChan>();

  place_folders(a.s, a.flowfile, brokerID, true);
  make_folders();
  {
    core::GilUnlocked unlocked;
    start_api(a);
  }
  start_workers();
  kernel::register_live(this, kernel::CloseTurn::MarketData);
}

void MdApi::choose_fronts(const MdApiArgs& a) {
  kernel::Fronts f =
      kernel::fastest_fronts(a, &kernel::BrokerPreset::MdFrontAddr, "MdFrontAddr", "行情地址");
  MdFrontAddr_ = std::move(f.addresses);
  lat = f.lat;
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

// Every worker of the session, in start order, with its stop.
void MdApi::start_workers() {
  workers.report_to(linkwell::report_to(exception_queue));
  // The watchdog ends as the first connection, or the close, empties TimeFrequency.
  workers.add(init_queue, {.body = [this] { init_notify(); }, .name = "MD_init_notify"});
  // Its body has nothing to do: nothing reads the failure channel.
  workers.add(exception, {.body = [] {}, .report = linkwell::ReportSink{}});
  workers.add(CheckSubscribeMarketData, {.body = [this] { SubscribeMarketData_worker(); },
                                         .name = "_SubscribeMarketData",
                                         .stop = kernel::WorkerStop::user(Subscribequeue),
                                         .listed = true});
  workers.add(sendreqqry, {.body = [this] { whilereq(); },
                           .name = "MD_whilereq",
                           .stop = kernel::WorkerStop::own(sendReqQryqueue),
                           .listed = true});
  workers.start_all();
}

bool MdApi::close() {
  workers.stop_all([this] {
    release_api();
    // closing() holds from here: workers waiting for a login end now, released before or not.
    login_bell.ring();
    if (!TimeFrequency) return;  // construction failed before its channels
    TimeFrequency->chan().clear();
    sendReqQryqueue->chan().clear();
  });
  return workers.wait(core::settings().close_join_timeout);
}

// As the trading session's Release: nothing of the session is of use once its API is released,
// so its workers are stopped and waited for, and the session's Python object goes with the
// user's last reference.
void MdApi::Release() {
  // Its log lock is its own, held only while a line is written, and the writer writes what is
  // queued as it lets go: a wait for it given up (end_release) leaves nothing unwritten for long.
  end_release(close(), release_lock_, "行情接口已释放");
}

bool MdApi::close_for_exit() {
  close();
  return !workers.any_alive();
}

void MdApi::let_go() { drop({&FTDmaxsize, &Subscribequeue, &quote_queue, &Notify}); }

MdApi::~MdApi() {
  kernel::unregister_live(this);
  if (CMdApi_) {
    close();
    delete CMdApi_;
  }
  workers.drop_workers();
}

}  // namespace velmora::korvane::marketdata
