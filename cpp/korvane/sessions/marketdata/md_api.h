// The live market-data session: one account on one broker's CTP market-data
// front. It is the SPI of its own CTP market-data API object.
//
// Its ticks stay C++ records from the API's callback through the change
// filter to the quote channel; a Python reader of that channel gets a dict
// made when it takes one. Its threads are the trading side's kind of worker
// (linkwell::WorkThread), its channels the same ThreadChan, its flow control
// the same controller. Unlike the trading session it keeps no books under a
// data_lock: its own tables (subscription_book.h) have their own lock.
#pragma once

#include <nanobind/nanobind.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ctp/md_api.h"
#include "ctp/md_spi.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/foundation_use.h"
#include "korvane/kernel/session_args.h"
#include "korvane/kernel/session_kernel.h"
#include "korvane/sessions/marketdata/md_request.h"
#include "korvane/sessions/marketdata/subscription_book.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::marketdata {

using kernel::ChanPtr;
using kernel::Item;
using kernel::WorkerPtr;

// What the constructor is given, read into C++ at the binding: what every
// session class is given (FrontAddr: MdFrontAddr), and its own two flags.
struct MdApiArgs : kernel::SessionArgs {
  bool bIsUsingUdp = false, bIsMulticast = false;
};

class VELMORA_API MdApi : public ctp::CThostFtdcMdSpi, public kernel::SessionKernel {
 public:
  // Raises as the construction does: missing preset for the fronts, no
  // reachable front. GIL held.
  explicit MdApi(MdApiArgs&& args);
  ~MdApi() override;
  MdApi(const MdApi&) = delete;
  MdApi& operator=(const MdApi&) = delete;

  // ---- the CTP API (md_session.cpp)
  void RegisterFront();
  void RegisterSpi();
  void Init();
  void Join();
  // Ends the session: the API released, every worker stopped and waited for; then the session's
  // Python object is let go, to be freed with the user's last reference.
  void Release();
  ctp::CThostFtdcMdApi* api() const { return released_ ? nullptr : CMdApi_; }

  // ---- connection, login, outage (md_session.cpp)
  void OnFrontConnected() override;
  void OnFrontDisconnected(int nReason) override;
  void OnRspUserLogin(ctp::CThostFtdcRspUserLoginField* pRspUserLogin,
                      ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
  void OnRspError(ctp::CThostFtdcRspInfoField*, int, bool) override {}
  void init_notify();
  // The login's outcome on "ans_queue": true when logged in, false when
  // refused; any thread.
  void report_login(bool ok);

  // ---- ticks (md_ticks.cpp)
  void OnRtnDepthMarketData(ctp::CThostFtdcDepthMarketDataField* pDepthMarketData) override;

  // ---- subscriptions (md_subscriptions.cpp)
  void OnRspSubMarketData(ctp::CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                          ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                          bool bIsLast) override;
  void OnRspUnSubMarketData(ctp::CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                            ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                            bool bIsLast) override;
  // The direct operations: the whole list in one request, at once.
  void SubscribeMarketData(const std::vector<std::string>& ids);
  void UnSubscribeMarketData(const std::vector<std::string>& ids);
  // The subscription worker and the request sender.
  void SubscribeMarketData_worker();
  void whilereq();
  // Books a subscription or unsubscription request of the channel, asked at `at`, and queues
  // the batches of the ids it decides.
  void queue_request(bool unsubscribe, const std::vector<std::string>& ids, Asked at,
                     const std::shared_ptr<const linkwell::PyRef>& ReqID,
                     const std::string& ReqID_text);
  // An answer note on _RoadOne; the oldest goes beyond kRoadOneKeep, since
  // nothing in the session reads them.
  void post_answer(int nRequestID, bool bIsLast, ctp::CThostFtdcRspInfoField* pRspInfo);
  // Drops the oldest notes on _RoadOne beyond kRoadOneKeep less one.
  void make_room_on_road();

  int next_request_id() { return ++nRequestID_; }

  // Releases the API, stops the workers and waits briefly for each (not for the calling worker);
  // true when every one of them has ended. By Release, at exit and on destruction.
  bool close();
  // The interpreter's exit (kernel/live_sessions.h): close(), then, when no worker runs any more,
  // the caller's objects and the session's own Python object go.
  bool close_for_exit() override;
  void let_go() override;

  static constexpr std::size_t kRoadOneKeep = 1000;
  static constexpr std::size_t kReqIDKeep = 1000;

  // ---- identity beside the kernel's (BrokerID there is the resolved one)
  std::string brokerID;  // as the caller gave it
  std::vector<std::string> MdFrontAddr_;
  double lat = 0.0;

  // ---- state
  std::atomic<int> nRequestID_{0};
  std::atomic<bool> Disconnected{false};
  mutable std::mutex state_lock;  // TradingDay and ReqID
  std::optional<std::string> TradingDay;
  // The requests sent, by number; only the latest kReqIDKeep are kept.
  std::deque<std::pair<int, MdRequestPtr>> ReqID;

  SubscriptionBook book;

  // Its results go through the kernel's delivery: the login's outcome on "ans_queue" (ReqBack's
  // Python face also puts events on "rtn_queue").
  // quote_queue when it is one of our channels and its put is ours: ticks go on it natively.
  linkwell::ThreadChan* native_quote_ = nullptr;

  // ---- internal channels and workers beside the kernel's
  ChanPtr TimeFrequency;
  WorkerPtr init_queue, exception, CheckSubscribeMarketData;

  ctp::CThostFtdcMdApi* CMdApi_ = nullptr;

 private:
  void choose_fronts(const MdApiArgs& a);
  void start_api(const MdApiArgs& a);
  void start_workers();
  // Waits until logged in; false when the session is being closed.
  bool wait_login() const;
  void send(const MdRequestItem& item);
  void direct(bool unsubscribe, const std::vector<std::string>& asked);
  // How many requests have been put on the subscription channel so far: counted by the channel
  // when it is one of ours, else the number read from it.
  std::uint64_t requests_put() const;

  // A booking and its send are one step against the other road's: what the front hears last is
  // what the book holds last.
  std::mutex send_lock_;
  // The requests read from a subscription channel not of ours.
  std::atomic<std::uint64_t> read_from_user_{0};
  // Ends the API's session only, once.
  void release_api();

  std::atomic<bool> released_{false};
  std::mutex release_lock_;
};

}  // namespace velmora::korvane::marketdata
