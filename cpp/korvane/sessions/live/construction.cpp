// Building a live session: credentials, fronts fastest first, state, folders,
// the CTP API, and the worker threads. Returns as soon as the threads run;
// connecting and logging in happen afterwards on the API's callback thread.
#include <nanobind/nanobind.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/gil.h"
#include "core/text.h"
#include "korvane/kernel/foundation_use.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace {

// Events reach the user only through "rtn_queue", quote events through "quote_queue" beside it;
// answers go to "ans_order_queue" for an Orderqueue request and to "ans_queue" for a Reqqueue
// request. A missing "quote_queue" or "ans_order_queue" is logged once; events without
// "rtn_queue" and answers without "ans_queue" go nowhere without notice.
constexpr kernel::Routes kRoutes{.event = {"rtn_queue"},
                               .quote = {"quote_queue", "rtn_queue", true},
                               .order = {"ans_order_queue", nullptr, true},
                               .answer = {"ans_queue"},
                               .any_true_rtn = false,
                               .order_rtn = "order",
                               .quote_keys = {"quote"},
                               .handover = kernel::Handover::Copy};

// A preset the caller relies on (an empty AuthCode) must exist.
const kernel::BrokerPreset& required_preset(const TraderApiArgs& a) {
  if (!a.preset) kernel::no_preset(a, "AuthCode");
  return *a.preset;
}

}  // namespace

// The GIL is held on entry (the state holds Python channels); it is let go for
// the front probe and the API's start, which wait on the network and on the
// API's callback thread.
TraderApi::TraderApi(TraderApiArgs&& args) : TradingKernel(kRoutes) {
  resolve_credentials(args);
  {
    core::GilUnlocked unlocked;
    choose_fronts(args);
  }
  create_state(args);
  make_trading_folders(args.s, args.flowfile, brokerID);
  {
    core::GilUnlocked unlocked;
    start_api(args);
  }
  start_workers();
  kernel::register_live(this, kernel::CloseTurn::Trading);
}

void TraderApi::resolve_credentials(const TraderApiArgs& a) {
  BrokerID = a.preset ? a.preset->BrokerID : a.BrokerID;
  UserID = a.UserID;
  Password = a.Password;
  AppID = kernel::app_id(a);
  AuthCode = a.AuthCode.empty() ? required_preset(a).AuthCode : a.AuthCode;
  brokerID = a.BrokerID;
}

void TraderApi::choose_fronts(const TraderApiArgs& a) {
  kernel::Fronts f = kernel::fastest_fronts(a, &kernel::BrokerPreset::TradeFrontAddr,
                                            "TradeFrontAddr", "交易地址");
  TradeFrontAddr = std::move(f.addresses);
  lat = f.lat;
}

void TraderApi::create_state(TraderApiArgs& a) {
  take_shared(a);
  Reqqueue = std::move(a.Reqqueue);
  Orderqueue = std::move(a.Orderqueue);
  MarketDataqueue = std::move(a.MarketDataqueue);
  VMexception_queue = std::move(a.VMexception_queue);
  PrivateTopic = a.PrivateTopic;
  PublicTopic = a.PublicTopic;

  auto plain = [] { return std::make_shared<linkwell::ThreadChan>(); };
  // One slot, created full: the watchdog's put waits until the first
  // connection empties it; the limits map drives the senders' admissions.
  TimeFrequency = std::make_shared<linkwell::ThreadChan>(1, FTDmaxsize.get());
  TimeFrequency->put_native(token_message());
  RoadOne = std::make_shared<linkwell::ThreadChan>(0, FTDmaxsize.get());
  sendReqQryqueue = plain();
  sendReqQryqueue_order = plain();
  sendOnRspqueue = plain();
  OnRtnOrderqueue = plain();
  OnRtnTradequeue = plain();
  BackSuccFail = plain();
  ReturnData = plain();
  ReturnData_order = plain();
  save_data_queue = plain();
  detail_reload_queue = plain();
  exception_queue = plain();
}

void TraderApi::start_api(const TraderApiArgs& a) {
  CTradeApi = a.ProductionMode ? ctp::CThostFtdcTraderApi::CreateFtdcTraderApi(flowTrader.c_str(),
                                                                               *a.ProductionMode)
                               : ctp::CThostFtdcTraderApi::CreateFtdcTraderApi(flowTrader.c_str());
  core::py_print(std::string("交易API版本:") + ctp::CThostFtdcTraderApi::GetApiVersion() + "\n");
  RegisterFront();
  RegisterSpi();
  SubscribePrivateTopic();
  SubscribePublicTopic();
  Init();
}

TraderApi::~TraderApi() {
  kernel::unregister_live(this);
  if (CTradeApi) {
    release_session();
    delete CTradeApi;
  }
  workers.drop_workers();
}

}  // namespace velmora::korvane::trader
