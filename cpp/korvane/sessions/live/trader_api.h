// The live trading session: one account on one broker's CTP trading front.
//
// It is the SPI of its own CTP trader API object. The API's callback thread
// only copies records and posts them (router.cpp) or, for the connection
// events, does a few short steps (front_events.cpp); every further step runs on
// the session's worker threads. The books are the session's ledger, guarded
// by its data_lock; Python reads get copies.
//
// The session's one lock order. A thread that holds one of these may wait for
// one further down the list, never for one further up; waiting for a request's
// outcome, a channel's item or a worker counts as waiting for the locks of
// whoever provides it.
//   1. release_lock_: its holder waits for the API's callback thread, whose
//      connection events take data_lock, but give up on it once the API is
//      released (they queue their log lines).
//   2. data_lock (the ledger's): a user may hold it as long as they like; the
//      session's log is written under it. The thread that holds it cannot
//      Release the session: the workers Release waits for may need it.
//   3. the road of the queries (requests_->road): its holder sends a query
//      and waits for its answers. It queues its log lines rather than wait for
//      data_lock (kernel/session_log.h).
//   4. front_lock: from a send's check of the connection through the send, and from the start-up's
//      check that its login still holds through queuing its line and waking the login's waiters
//      (the line is written, and `True` put, after it).
//   5. the GIL: taken only to touch Python objects (the request limits, a
//      print, an event), never while waiting for anything above it.
//   6. the short locks, each of its own state and held for a few steps:
//      nRequestID_req_lock, orders_booked_lock, detail_load_lock, startup_queries_lock,
//      detail_reload.lock, the engine's lost_front_lock, the request registry's, the
//      outcomes', the log's queue, the channels' and the flow controller's, and the platform
//      API's own.
// The order sender holds none of 1-4 while it waits for data_lock, and waits for it only where
// it needs the ledger: an insert's ids, read before front_lock (while the insert's caller, if it
// has one, still waits), and the booking of the inserts it sent, which waits only while no order
// is queued behind them. Its other lines are queued for the log, after it answers a refused order
// or a cancel and before it prints.
#pragma once

#include <nanobind/nanobind.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ctp/trader_api.h"
#include "ctp/trader_spi.h"
#include "korvane/kernel/callback_message.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/delivery.h"
#include "korvane/kernel/foundation_use.h"
#include "korvane/kernel/session_args.h"
#include "korvane/kernel/trading_kernel.h"
#include "korvane/rules/fills/detail_load.h"
#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/requests/request.h"
#include "korvane/sessions/requests/session_id.h"
#include "korvane/sessions/live/book_moves.h"
#include "korvane/sessions/live/detail_reload.h"
#include "korvane/sessions/live/sent_inserts.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace answers {
struct StartupLoad;
}

// The session is assembled from the kernel: its code names the kernel's channels, messages and
// Python forms as its own.
using namespace kernel;
// Its requests are the request engine's.
using requests::Request;
using requests::RequestPtr;
using requests::RequestRegistry;

// What the constructor is given, read into C++ at the binding: what every
// session class is given (FrontAddr: TradeFrontAddr), and the trading
// session's own topics and channels.
struct TraderApiArgs : kernel::SessionArgs {
  int PrivateTopic = 2;
  int PublicTopic = 2;
  linkwell::PyRef Reqqueue, Orderqueue, MarketDataqueue, VMexception_queue;
};

class TraderApi : public ctp::CThostFtdcTraderSpi, public kernel::TradingKernel {
 public:
  // Steps 2 to 7 of the construction; the binding runs the base initialiser
  // first. Raises as the construction does: missing preset, no reachable front.
  explicit TraderApi(TraderApiArgs&& args);
  ~TraderApi() override;
  TraderApi(const TraderApi&) = delete;
  TraderApi& operator=(const TraderApi&) = delete;

  // ---- CTP API wrappers (api_wrappers.cpp)
  void RegisterFront();
  void RegisterSpi();
  void SubscribePrivateTopic();
  void SubscribePublicTopic();
  void Init();
  void Join();
  std::string GetTradingDay();
  std::optional<ctp::CThostFtdcFrontInfoField> GetFrontInfo();
  // Ends the session (closing.cpp): the API released, every worker stopped and, unless a worker
  // calls it, waited for; then the session's Python object is let go, to be freed with the user's
  // last reference. The user's call: raises, ending nothing, on a thread that holds data_lock.
  // The words of what was left when it gave up waiting for another thread's hold of data_lock
  // (SessionKernel::end_release); none when it ended all it could.
  std::optional<std::string> Release();
  // The same for the session's own calls (a refused login, the destructor), on any thread.
  std::optional<std::string> release_session();
  // The API object while it may still take requests; nullptr after Release.
  ctp::CThostFtdcTraderApi* api() const { return released_ ? nullptr : CTradeApi; }
  bool released() const { return released_; }
  // True from the session's end on (close(): its Release, a refused login, the destructor, the
  // exit); set before the API is released, so that whatever the release wakes sees it. A worker's
  // failure releases the API but ends nothing yet: the order side still books what it was given.
  bool ended() const { return ended_; }
  // No login follows once the API is released.
  bool no_login_follows() const override { return released(); }

  // ---- router (router.cpp)
  void to_dict(RecordCopy rsp, RecordCopy prspinfo, std::optional<int> nRequestID,
               std::optional<bool> bIsLast, const std::string& reqfunc,
               CallbackContext kw = no_context());
  // The channel a callback name routes to.
  const ChanPtr& route(const std::string& reqfunc) const;
  // True when request n belongs to the start-up chain of the connection now up.
  bool startup_answer(std::optional<int> nRequestID);
  // The same, and request n is the latest query of its step (latest_startup_query).
  bool latest_startup_answer(std::optional<int> nRequestID);
  // True when request n is an order query that loads the order book of the connection now up
  // (reloads_orders).
  bool reloading_answer(std::optional<int> nRequestID);

  // ---- routed callbacks (routed_callbacks.cpp), one per row of the table
#define VELMORA_RETURN(name, type, param, cls, oper) void name(ctp::type* param) override;
#define VELMORA_ERR_RETURN(name, type, param, cls, oper) \
  void name(ctp::type* param, ctp::CThostFtdcRspInfoField* pRspInfo) override;
#define VELMORA_RESPONSE(name, type, param, cls, oper)                                             \
  void name(ctp::type* param, ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) \
      override;
#include "korvane/sessions/live/routed_callbacks.inc"
#undef VELMORA_RETURN
#undef VELMORA_ERR_RETURN
#undef VELMORA_RESPONSE
  void OnRspError(ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;

  // ---- print-only and inert callbacks (print_callbacks.cpp)
  void OnRtnInstrumentStatus(ctp::CThostFtdcInstrumentStatusField* pInstrumentStatus) override;
  void OnRtnBulletin(ctp::CThostFtdcBulletinField* pBulletin) override;
  void OnRtnExecOrder(ctp::CThostFtdcExecOrderField* pExecOrder) override;
  void OnHeartBeatWarning(int nTimeLapse) override;
  void OnRspQryExchangeMarginRate(ctp::CThostFtdcExchangeMarginRateField* pExchangeMarginRate,
                                  ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                  bool bIsLast) override;
  void OnRtnTradingNotice(ctp::CThostFtdcTradingNoticeInfoField* pTradingNoticeInfo) override;
  void OnErrRtnQuoteAction(ctp::CThostFtdcQuoteActionField* pQuoteAction,
                           ctp::CThostFtdcRspInfoField* pRspInfo) override;
  void OnRspQryMaxOrderVolume(ctp::CThostFtdcQryMaxOrderVolumeField* pQryMaxOrderVolume,
                              ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                              bool bIsLast) override;
  void OnRspQryInvestorProductGroupMargin(
      ctp::CThostFtdcInvestorProductGroupMarginField* pInvestorProductGroupMargin,
      ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;

  // ---- front connection events and the connect watchdog (front_events.cpp)
  void OnFrontConnected() override;
  void OnFrontDisconnected(int nReason) override;
  void init_notify();

  // ---- supervision and the snapshot (supervisor.cpp, snapshot.cpp)
  void exception_thread_td();
  void log_json();

  // ---- request entry (sendreq.cpp); the request engine builds on it
  void sendreq(const std::string& reqfuncname, const RequestPtr& kw);

  // ---- worker bodies (workers.cpp)
  void whilereq();
  void whilereq_order();
  void checkrsp();
  void checkOnRtnOrder();
  void checkOnRtnTrade();
  void NewQuote();
  void ReqOperation();
  void OrderOperation();
  void save_data();

  // ---- ending the session: Release, its destruction and the interpreter's
  // exit (closing.cpp)
  // Releases the API, stops every worker and waits briefly for each (not
  // when called from a worker: it cannot wait for itself, and two workers
  // must not wait for each other); true when every worker has ended.
  bool close();
  // The interpreter's exit (kernel/live_sessions.h): close(), and what is queued for the log
  // written once data_lock is free, for close_join_timeout at most; then the caller's objects and
  // the session's own Python object go.
  bool close_for_exit() override;
  void let_go() override;

  // ---- identity and folders beside the kernel's (BrokerID there is the resolved one)
  std::string brokerID;  // as the caller gave it
  std::vector<std::string> TradeFrontAddr;  // fastest first
  double lat = 0.0;
  int PrivateTopic = 2, PublicTopic = 2;

  // ---- request numbering and own session identity
  std::atomic<int> nRequestID_{0};
  std::mutex nRequestID_req_lock;
  std::optional<int> nRequestID_req;  // deque of maximum length 1
  RequestRegistry ReqID;
  // The ids as text, the placeholder until the first login (session_id.h).
  std::string FrontID = requests::kNoSessionId;
  std::string SessionID = requests::kNoSessionId;
  std::atomic<long long> OrderRef{0}, OrderActionRef{0}, ComTradeID{0};
  // The router's callback count.
  std::atomic<std::uint64_t> route_seq{0};
  // A start-up query whose load is dated by its send: the router's count when it went out, and
  // its request number. The front answers from its books as they stand when it takes the query,
  // so a return counted up to that count is in what it loads. Set by the sender under front_lock,
  // as the query goes out; an answer handed over without a send dates the load at itself.
  struct SentDate {
    std::atomic<std::uint64_t> seq{0};
    std::atomic<int> n{0};
  };
  SentDate orders_sent, combines_sent, details_sent;
  // The date of request n, of reqfuncname, going out now, when it is one of those queries.
  void date_send(const std::string& reqfuncname, int n);
  // Once the first answer of the latest start-up order query (whose request number is
  // orders_query) has come: the count up to which order returns are older than the orders that
  // query loads: the count when the query went out (orders_sent); a return counted after it, even
  // before the answer, may be newer and is judged by what it says. 0 (no return older) from the
  // moment a connection empties the book, and once its order step is given up, until an answer
  // that loads it comes: a load of a lost connection, or one that never came in, dates nothing.
  std::atomic<std::uint64_t> orders_seq{0};
  std::atomic<int> orders_query{0};
  // The latest start-up load of the position books (fills/detail_load.h), dated by the router at
  // the detail query's last answer: from the combination-detail query's send to that answer. With
  // it, the request number of that answer, and whether a trade return that the books cannot tell
  // (fills::told_by_details) was counted in between: the start-up then asks both again.
  // unjudged_seq: the count of the latest such return routed (routed on the API's thread, or on a
  // thread of the caller's that calls a callback itself).
  struct DetailLoadDate {
    fills::DetailLoad load;
    int n = 0;
    bool unsettled = false;
  };
  std::mutex detail_load_lock;
  DetailLoadDate detail_load;
  std::atomic<std::uint64_t> unjudged_seq{0};
  // The router, at the last answer (counted at seq) of the start-up's detail query n, or of a
  // load once logged in.
  void date_detail_load(int n, std::uint64_t seq, bool once_logged_in);
  // The latest query of each step (by its name and parameters) of the connection
  // startup_queries_on: registered by its chain, or a caller's query of the whole book of orders,
  // trades, positions or combination details sent on it (taken as it goes out). Only its answer
  // loads and dates that step's book; an earlier one's, replaced when the step was sent or asked
  // again, loads nothing. Under startup_queries_lock (startup_loads.cpp).
  mutable std::mutex startup_queries_lock;
  int startup_queries_on = 0;
  std::map<std::string, int> startup_queries;
  // Every query of a step that loads a book (startup_load), of the start-up, of a detail load
  // once logged in, or a caller's whole-book query that took its place in that order, by its
  // number: its chain's connection (0: a caller's), the connection it was sent on, and its step.
  // Kept for good, unlike _ReqID's finished requests: an answer however late is judged by it, and
  // an answer it does not know is a caller's that loads as it always did. It grows only by those
  // steps' queries, a few a connection, and the paced detail loads; a caller's is let go once its
  // last answer is in, loaded or not, or once it is given up on (let_go_startup_queries). Under
  // startup_queries_lock.
  struct StartupQuery {
    int connection = 0;
    int sent_on = 0;
    std::string reqfuncname;
    std::string key;  // its step's key; empty for a query of an earlier connection
    // The router's count when it went out.
    std::uint64_t sent_seq = 0;
    // The connection whose order of loads it takes part in.
    int on() const { return connection != 0 ? connection : sent_on; }
  };
  // Those of the connection startup_queries_on.
  std::map<int, StartupQuery> startup_query_numbers;
  // Those of the connections before it, by number: none is the latest of its step any more, so
  // only what judges such an answer is kept, not the step's key (a few words a query rather than
  // a few hundred bytes, over thousands of reconnections).
  struct EarlierStartupQuery {
    int n = 0;
    int connection = 0;
    int sent_on = 0;
    const answers::StartupLoad* step = nullptr;
  };
  std::vector<EarlierStartupQuery> earlier_startup_queries;
  // Callers' whole-book queries given up on before their last answer came (timed out, or their
  // connection lost): an answer may still come, and is judged by the latest
  // settings().requests_kept of them, as _ReqID keeps its latest finished requests.
  std::deque<std::pair<int, StartupQuery>> let_go_startup_queries;
  // Caller's query n leaves the record: into let_go_startup_queries when an answer of it may still
  // come, else for good. Under startup_queries_lock.
  void let_go_callers_query(int n, bool answer_may_come);
  // The record of request n, if it is such a query.
  std::optional<StartupQuery> startup_query(int n) const;
  // Request kw goes out on connection `generation`. A caller's whole-book query of a step sent on
  // the connection whose chain is recorded becomes that step's latest: then the query it
  // replaced (0: none).
  std::optional<int> note_startup_send(const Request& kw, int generation);
  // That caller's query was not sent after all: it takes no turn, and `before` is latest again.
  void unsent_book_load(const Request& kw, int before);
  // False when the query numbered n, recorded as q, is not the latest of its step on the
  // connection startup_queries_on (latest_startup_query without the registry).
  bool latest_startup_number(const StartupQuery& q, int n) const;
  // Request r, of a connection's start-up chain, registered: it replaces the earlier one.
  void note_startup_query(const Request& r);
  // False when request r is a start-up query that a later one of its step replaced, or one of a
  // connection whose successor has registered its own chain; true for any other request.
  bool latest_startup_query(const Request& r) const;
  // The start-up queries of that connection that went unanswered in time, by request number,
  // with their step and, for the details, the count when they went out: an answer of theirs may
  // still come. Once their step stalls, the first of them that answers takes it on, as its
  // latest query (adopt_stalled_answer); the others' answers then load nothing.
  struct UnansweredQuery {
    std::string step;
    std::uint64_t sent = 0;
    bool stalled = false;
  };
  std::map<int, UnansweredQuery> startup_unanswered;
  // Set while startup_unanswered holds any: the router looks at it only then.
  std::atomic<bool> startup_unanswered_held{false};
  // The step's query whose answer's records the step's book last took, and the one whose last
  // answer it took, by step; the steps given up, by the number of the query given up on (its
  // name).
  std::map<std::string, int> startup_loading;
  std::map<std::string, int> startup_loaded;
  struct GivenUp {
    std::string reqfuncname;
    // Decided at its answer's first record: a fill or an action on a combination moved its
    // whole book since the query went out, and the answer loads nothing.
    std::optional<bool> older;
    // Of a book moved row by row: the instruments whose rows the answer set aside, traded since.
    std::vector<std::string> set_aside;
  };
  std::map<int, GivenUp> startup_given_up;
  // What the trade and combination returns routed moved of the position books, by count.
  BookMoves book_moves;
  // Request r, of the connection now up, went unanswered in time (sent: for the details, when it
  // went out).
  void note_unanswered_startup_query(const Request& r, std::uint64_t sent);
  // Request r's step stalls: true when one of its queries may still be answered.
  bool stall_startup_step(const Request& r);
  // The router, at an answer of request n on connection `generation`: a query of a stalled step,
  // answered now, becomes the step's latest; the step's latest, answered, leaves no earlier one
  // to wait for. A query refused, or answered before its step stalled, is waited for no more.
  void adopt_stalled_answer(int n, int generation, bool refused);
  // The loads of the position books once logged in, when the start-up left them unsure
  // (detail_reload.h); its worker's channel.
  DetailReload detail_reload;
  ChanPtr detail_reload_queue;
  // How often the start-up chain of the connection startup_repeats_on has asked each of its steps
  // again (under front_lock).
  int startup_repeats_on = 0;
  std::map<std::string, int> startup_repeats;
  // The connection whose start-up went on without its orders, its order query and the one sent
  // again both failed. On that connection no order load comes but a caller's query of every order.
  std::atomic<int> orders_given_up_on{0};
  // Whether request r, sent on connection sent_on, loads the order book that connection
  // `generation` emptied: the start-up's own order query, or a caller's query of every order sent
  // on it once that start-up went on without its own, until one such load is in.
  bool reloads_orders(const Request& r, int sent_on, int generation) const;
  // The order returns booked so far: a trade whose order has not come yet waits on it.
  std::mutex orders_booked_lock;
  std::condition_variable order_booked;
  std::uint64_t orders_booked = 0;
  // The count of the last order-side callback the order-return consumer has handled (under
  // orders_booked_lock), and of the last one routed.
  std::uint64_t order_side_handled = 0;
  std::atomic<std::uint64_t> order_side_routed{0};
  // Wakes the trades waiting for order returns or for their order: after a release or a lost
  // front they wait no more.
  void wake_trade_waits();
  // The inserts sent and not yet booked (order_sender.h).
  SentInserts sent_inserts;

  // ---- flags
  std::atomic<bool> Disconnected{false};

  // ---- connection generations: every connection of the front and every loss
  // of it starts a new one. A start-up request is sent only while the
  // generation it was queued for is the current one; front_lock is held from
  // that check through the send, so no connection event falls in between.
  std::mutex front_lock;
  int front_generation = 0;
  // The generation whose start-up chain has sent its funds query (under front_lock). Every query
  // the chain asked before it has been answered or given up by then, so from then on any funds
  // answer sent on that connection finds the start-up's loads in and may complete it.
  int startup_funds_sent = 0;
  // Starts the next generation and returns it.
  int next_generation();
  // The generation now.
  int current_generation();

  // ---- the user's order channel (Python object)
  linkwell::PyRef Orderqueue;

  // ---- internal channels beside the kernel's
  ChanPtr TimeFrequency, sendReqQryqueue_order, ReturnData_order;

  // ---- workers beside the kernel's (workers.cpp registers them all)
  WorkerPtr sendreqqry_order, sendOnRtnOrder, sendOnRtnTrade, init_queue, exception, orderoperation,
      detailreload;

  // The request engine's own state: the callers' outcomes, the start-up spinner.
  std::shared_ptr<requests::Engine> requests_ = std::make_shared<requests::Engine>();

  ctp::CThostFtdcTraderApi* CTradeApi = nullptr;

 private:
  void resolve_credentials(const TraderApiArgs& a);
  void choose_fronts(const TraderApiArgs& a);
  void create_state(TraderApiArgs& a);
  void start_api(const TraderApiArgs& a);
  void start_workers();
  bool has_quote_channel() const { return quote_queue.ptr() != Py_None; }
  // Releases the CTP API object once (api_wrappers.cpp).
  void release_api();
  // Puts every worker's stop item, once (closing.cpp).
  void stop_all_workers();

  std::atomic<bool> released_{false};
  std::atomic<bool> ended_{false};
  std::mutex release_lock_;
};

}  // namespace velmora::korvane::trader
