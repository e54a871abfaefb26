/*
 * Builds the market-data object in two steps: the constructor takes over the caller's channels,
 * creates its own, makes the folders and registers the object, then ready sends the answer through
 * delivery. The destructor undoes the registration.
 */
#include "korvane/sessions/backtest/md_backtest_api.h"

#include <nanobind/nanobind.h>

#include <utility>

#include "korvane/kernel/foundation_use.h"
#include "korvane/kernel/market_data_routes.h"
#include "korvane/kernel/served_call.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::backtest {

// Notify is declared ahead of delivery, so it is already constructed when passed here, though
// still empty until the body assigns it.
MdBackTestApi::MdBackTestApi(MdBackTestArgs&& a)
    : delivery(kernel::kMarketDataRoutes, Notify, [](const std::string&) {}) {
  quote_dfs = std::move(a.quote_dfs);
  quote_queue = std::move(a.quote_queue);
  Subscribequeue = std::move(a.Subscribequeue);
  Notify = std::move(a.Notify);
  s_ = a.s;
  FTDmaxsize = std::move(a.FTDmaxsize);
  ProductionMode = std::move(a.ProductionMode);
  // Created holding one item, as the live client's flow controller is; nothing takes it.
  TimeFrequency = std::make_shared<linkwell::ThreadChan>(1, FTDmaxsize.get());
  TimeFrequency->put_native(kernel::token_message());
  RoadOne = std::make_shared<linkwell::ThreadChan>(0, FTDmaxsize.get());
  sendReqQryqueue = std::make_shared<linkwell::ThreadChan>();
  sendOnRspqueue = std::make_shared<linkwell::ThreadChan>();
  exception_queue = std::make_shared<linkwell::ThreadChan>();
  flowfile = kernel::root_folder(a.flowfile);
  logfile = flowfile + "/logs/" + kernel::account_levels(BrokerID, UserID) + "Md/" + s_;
  flowTrader = flowfile + "/flows/" + kernel::account_levels(BrokerID, UserID) + "FlowMd/" + s_;
  kernel::make_folder(logfile);
  kernel::make_folder(flowTrader);
  // Registration comes last: if making a folder throws, the destructor does not run, and an
  // earlier entry would be left pointing at a dead object.
  kernel::register_live(this, kernel::CloseTurn::MarketData);
}

MdBackTestApi::~MdBackTestApi() { kernel::unregister_live(this); }

void MdBackTestApi::let_go() {
  for (linkwell::PyRef* r :
       {&quote_dfs, &Subscribequeue, &quote_queue, &Notify, &FTDmaxsize, &ProductionMode})
    r->reset();
}

void MdBackTestApi::ready() {
  // The answer's key test: a Notify that holds no keys (None) fails here, its folders made.
  nanobind::str key("ans_queue");
  // Only a negative result, a raised Python error, stops here; 0 for a missing key passes just as
  // 1 does.
  if (Notify.ptr() && PySequence_Contains(Notify.ptr(), key.ptr()) < 0)
    throw nanobind::python_error();
  delivery.ReqBack(nanobind::bool_(true), nanobind::bool_(false));
}

}  // namespace velmora::korvane::backtest
