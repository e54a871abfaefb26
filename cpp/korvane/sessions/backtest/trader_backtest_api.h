// The trading session of a backtest: the live trader's channels and books, fed by an engine's
// recorded quotes instead of a front. It seeds its books from the engine, serves the strategy's
// requests (orders included) from its request channel, replays the quotes one at a time in step
// with the strategy, fills orders at once against its own books and writes the result report.
//
// Its threads: the replay (backtest_quote) hands each quote to the quote thread (NewQuote) on
// the session's own quote channel and releases the next only once everything the last one set
// off is done: the quote thread is back at its channel, the strategy is back at its quote
// channel, and every request it put is served (linkwell/settle.h). The request dispatcher
// (ReqOperation) serves the request channel; the save thread writes the order book. The live
// session's query sender and query-answer consumer run too, over the backtest's books; nothing of
// the backtest's own feeds them (backtest_query_sender.cpp, backtest_answer_consumer.cpp).
//
// Its end (end_backtest puts every worker's stop item): the save thread's stop closes the books
// (an order is refused from then on) after its last write; a quote thread that returns stops the
// replay before its next quote, which then writes the report of what was booked and gives the
// strategy the end marker. The request dispatcher, stopped once the books are closed, leaves its
// channel answered a while longer (kernel/after_end.h): what a strategy puts there just after the
// end is refused. The order file is given up once the replay and the save thread have both
// ended, so that the next backtest on the folder writes order.csv again.
#pragma once

#include <nanobind/nanobind.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "core/export.h"
#include "ctp/trader_spi.h"
#include "korvane/sessions/backtest/order_file_claim.h"
#include "korvane/sessions/backtest/query_state.h"
#include "korvane/rules/backtest/backtest_quote.h"
#include "korvane/rules/backtest/backtest_rates.h"
#include "korvane/rules/backtest/fill_records.h"
#include "korvane/rules/backtest/backtest_order_entry.h"
#include "korvane/rules/backtest/quote_take.h"
#include "korvane/rules/backtest/result_row.h"
#include "korvane/rules/backtest/result_rows.h"
#include "korvane/rules/backtest/trading_days.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/login_wait.h"
#include "korvane/kernel/python_calls.h"
#include "korvane/kernel/session_args.h"
#include "korvane/kernel/trading_kernel.h"
#include "korvane/kernel/user_get.h"
#include "korvane/rules/ledger/book_files.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::backtest {

using kernel::ChanPtr;
using kernel::with_gil;
using kernel::WorkerPtr;

// What the constructor is given, read into C++ at the binding: the place and the shared objects
// every session class takes, the engine and what the construction reads of it, and the
// trading-side channels that only stay the caller's.
struct TraderBackTestArgs : kernel::SessionArgs {
  linkwell::PyRef backtest;  // the engine
  // Its instrument information in its own order, each record's InstrumentID its key.
  std::vector<ledger::InstrumentRecord> instruments;
  double balance = 0.0;
  linkwell::PyRef quote_dfs;
  linkwell::PyRef Reqqueue, OnRspqueue, MarketDataqueue, Msgqueue, VMexception_queue;
  linkwell::PyRef PrivateTopic, PublicTopic;
};

// The outcome of an order: its refusal message, or the filled order.
using OrderResult = std::variant<std::string, ledger::OrderRecord>;

class VELMORA_API TraderBackTestApi : public ctp::CThostFtdcTraderSpi,
                                     public kernel::TradingKernel {
 public:
  // Seeds the books and tells the user, makes the folders, starts the workers and answers ready.
  // Raises as a step fails (a folder that cannot be made, say); no worker runs then. GIL held.
  explicit TraderBackTestApi(TraderBackTestArgs&& args);
  ~TraderBackTestApi() override;
  TraderBackTestApi(const TraderBackTestApi&) = delete;
  TraderBackTestApi& operator=(const TraderBackTestApi&) = delete;

  // ---- the worker bodies; GIL not held
  void whilereq();
  void checkrsp();
  void checkOnRtnOrder();
  void NewQuote();
  void backtest_quote();
  void ReqOperation();
  void save_data();

  // ---- orders (order_fill.cpp)
  // Checks the order, fills it and books it, pushes the position, the funds, the order and the
  // trade, appends its result row, hands the engine its chart point and signals the save thread.
  // request_text: the request as the refusal message shows it, made only for a refusal. GIL not
  // held.
  OrderResult insert_order(const BacktestOrder& order,
                           const std::function<std::string()>& request_text);

  // The user's channels as Notify holds them now; GIL held.
  kernel::Delivery::Targets targets() const { return delivery.resolve(); }
  // Delivers a payload; a channel that refuses it is logged, and the caller goes on. GIL not
  // held.
  void push(const kernel::Delivery::Targets& targets, kernel::Payload kind,
            const linkwell::NativePtr& payload);
  // Hands the engine a chart point (push_draw_data); GIL held.
  void push_chart(const ChartPoint& point);
  // Tells the user what a quote did (quote_thread.cpp).
  void deliver_quote(QuoteTaken& t);

  // ---- the replay (replay.cpp, report_step.cpp)
  void put_quote(BacktestQuote q);
  void put_end_marker();
  // The report and the engine's calls at the end of the replay (report_step.cpp).
  void write_report();
  // Runs f, GIL taken, as one engine call: a failure is logged with the call's name; false then.
  // GIL not held.
  bool engine_step(const char* call, const std::function<void()>& f);
  // Whether the engine draws; one whose draw_line cannot be read does not (logged once). GIL held.
  bool draws();
  // Hands the engine a chart point when it draws; a failing call is logged once. GIL held.
  void chart(const ChartPoint& point);
  // Logs an engine call's failure e after `what`, the first time `failed` is set only. GIL held.
  void log_once(std::atomic<bool>& failed, const char* what, nanobind::python_error& e);
  // The replay stopped before the end of the data: when the backtest was ended (its quote thread
  // returned), the report of what was booked and the end marker, as at the end of the data;
  // nothing when the session closes or a worker failed (worker_failed tells the strategy).
  void replay_stopped(std::vector<linkwell::PyRef>& entries);
  // The report, then the end marker behind the quotes released before it.
  void finish_replay();

  // ---- the end of a backtest (end_backtest puts the stop items)
  // The quote thread has returned on its stop item, or its channel is no longer read: the
  // replay stops before its next quote and finishes (replay_stopped).
  void quote_thread_returned();
  // What a reader of a user channel does after its get() raised: reads again while the backtest
  // runs; stops once it closes or has been ended (its save thread has ended). GIL not held.
  kernel::GetFailed after_failed_get() const;
  // The replay or the save thread has ended; the order file is given up once both have.
  void order_file_user_gone();
  // Set by the save thread as it takes its stop item, under data_lock: an order is refused from
  // then on rather than booked without being written.
  bool books_closed = false;

  // Stops the workers; at exit and on destruction.
  void close();
  bool close_for_exit() override;
  void let_go() override;

  // ---- identity beside the kernel's; the credentials are taken and never used
  std::string TradeFrontAddr;
  // Where the save thread writes the order book: this backtest's own file in logfile.
  std::unique_ptr<OrderFileClaim> order_file;

  // ---- the backtest's own state, all under ledger.data_lock
  BacktestRates rates{ledger.ProductPropertyDict};
  QuoteMomentBook moments;
  BacktestDays days;
  OrderCounters counters;
  std::vector<ResultRow> result_data;
  // The time point of the last quote the replay released; a snapshot is taken as of it.
  std::optional<core::DateTime> replay_time;
  // What its query sender, query-answer consumer and order-return consumer keep.
  QueryState queries;

  // ---- what the caller gave beside the kernel's (Python objects)
  linkwell::PyRef engine, quote_dfs;
  linkwell::PyRef OnRspqueue, Msgqueue, PrivateTopic, PublicTopic;
  // quote_queue when it is one of our channels: the replay puts quotes on it natively when its put
  // is ours, and the quote thread takes them natively when its get is ours.
  linkwell::ThreadChan* native_quote_put_ = nullptr;
  linkwell::ThreadChan* native_quote_get_ = nullptr;

  // ---- the replay, beside the kernel's workers (workers are registered in start_workers)
  WorkerPtr testquote;

  // A worker that failed: logged and printed; a failed quote thread or replay ends the replay
  // and tells the strategy, which would otherwise wait for quotes for ever: through the quote
  // thread, behind the quotes already released, unless the quote thread itself failed.
  enum class Worker { other, replay, quote_thread };
  void worker_failed(const std::string& report, Worker who);
  // The replay's stop: asked by close(), by a failed quote thread and by one that returned.
  std::stop_source replay_stop;

 private:
  void seed(const TraderBackTestArgs& a);
  // Delivers through ReqBack; a channel that refuses is logged, and construction goes on.
  void tell(const linkwell::NativePtr& payload, kernel::Payload kind);
  std::vector<std::string> early_lines_;  // logged once the log folder exists
  // The temporaries of a report write that a killed process left in the engine's result folder.
  void remove_stale_report_temporaries();
  void start_workers();
  // Ends the strategy's wait for quotes with the end marker, once.
  void deliver_end_marker();
  // Hands the end marker on: through the quote thread, behind the quotes released before it,
  // while that thread still reads; else to the strategy itself.
  void end_marker_to_strategy();
  // The quote thread reads no more: a marker put for it that it never passed on goes to the
  // strategy itself, rather than waiting behind the stop item for ever.
  void quote_reading_ended();
  // The quote thread has ended: the replay stops, as nothing would take what it releases.
  bool quote_thread_gone() const { return newquote && !newquote->is_alive(); }

  // Every worker has ended on its stop item: the session lets go of itself (construction.cpp).
  void all_returned();

  std::atomic<bool> draw_line_failed_{false}, chart_failed_{false};
  std::atomic<bool> end_delivered_{false};
  // Whether the quote thread still reads, and whether the end marker was put for it: one lock,
  // so that the marker is never put once the thread has stopped reading unseen.
  std::mutex quote_reading_lock_;
  bool quote_reading_ = false;
  bool marker_put_ = false;
  // The quote thread has returned: the replay ends as the backtest was ended.
  std::atomic<bool> end_asked_{false};
  // The save thread has made its last write: the backtest has been ended.
  std::atomic<bool> save_ended_{false};
  // The workers that still use the order file: the replay (when there is one) and the save thread.
  std::atomic<int> order_file_users_{0};
};

}  // namespace velmora::korvane::backtest
