// The session's worker threads: what each reads. The return consumers run the
// loop every session's return consumers share (kernel/return_loop.h), which holds
// their input back until login and ends on the stop item "exception" in every
// state of the session. The handling of the items themselves belongs to the
// request engine, the start-up loading, the order and trade returns, the quotes
// and the save thread.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <functional>

#include "korvane/sessions/live/live_answer_consumer.h"
#include "korvane/sessions/live/dispatchers.h"
#include "korvane/sessions/live/live_order_returns.h"
#include "korvane/sessions/live/order_sender.h"
#include "korvane/sessions/live/live_query_sender.h"
#include "korvane/sessions/live/quote_consumer.h"
#include "korvane/sessions/live/live_trade_returns.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

void TraderApi::whilereq() { trader::whilereq(*this); }

void TraderApi::whilereq_order() { trader::whilereq_order(*this); }

void TraderApi::checkrsp() { trader::checkrsp(*this); }

void TraderApi::checkOnRtnOrder() {
  serve_returns(*OnRtnOrderqueue, [this](Item& item) { handle_order_item(*this, item); });
}

void TraderApi::checkOnRtnTrade() {
  SessionTradeDesk desk(*this);
  serve_trade_returns(desk, {});
}

void TraderApi::NewQuote() { serve_quotes(*this); }

void TraderApi::ReqOperation() { trader::ReqOperation(*this); }

void TraderApi::OrderOperation() { trader::OrderOperation(*this); }

// Every worker of the session, in start order, with its stop: the supervisor stops those marked
// on_failure; the order sender, the order dispatcher and the save thread go on until Release.
void TraderApi::start_workers() {
  workers.report_to(linkwell::report_to(exception_queue));
  using kernel::WorkerStop;
  workers.add(sendreqqry, {.body = [this] { whilereq(); },
                           .name = "TD_whilereq",
                           .stop = WorkerStop::own(sendReqQryqueue, true),
                           .listed = true});
  workers.add(sendrsp, {.body = [this] { checkrsp(); },
                        .stop = WorkerStop::own(sendOnRspqueue, true),
                        .listed = true});
  workers.add(sendreqqry_order, {.body = [this] { whilereq_order(); },
                                 .name = "TD_whilereq_order",
                                 .stop = WorkerStop::own(sendReqQryqueue_order)});
  workers.add(sendOnRtnOrder, {.body = [this] { checkOnRtnOrder(); },
                               .stop = WorkerStop::own(OnRtnOrderqueue, true),
                               .listed = true});
  workers.add(sendOnRtnTrade, {.body = [this] { checkOnRtnTrade(); },
                               .stop = WorkerStop::own(OnRtnTradequeue, true),
                               .listed = true});
  if (has_quote_channel())
    workers.add(newquote, {.body = [this] { NewQuote(); },
                           .stop = WorkerStop::user(quote_queue, true),
                           .listed = true});
  // The watchdog ends as the first connection, or the close, empties TimeFrequency.
  workers.add(init_queue, {.body = [this] { init_notify(); }});
  // The supervisor has no failure channel of its own.
  workers.add(exception, {.body = [this] { exception_thread_td(); },
                          .stop = WorkerStop::own(exception_queue),
                          .report = linkwell::ReportSink{}});
  workers.add(reqoperation, {.body = [this] { ReqOperation(); },
                             .stop = WorkerStop::user(Reqqueue, true),
                             .listed = true});
  workers.add(orderoperation, {.body = [this] { OrderOperation(); },
                               .stop = WorkerStop::user(Orderqueue),
                               .listed = true});
  workers.add(detailreload, {.body = [this] { reload_details_until_clean(*this); },
                             .name = "TD_detail_reload",
                             .stop = WorkerStop::own(detail_reload_queue, true)});
  workers.add(savedata, {.body = [this] { save_data(); },
                         .stop = WorkerStop::own(save_data_queue),
                         .listed = true});
  workers.start_all();
}

}  // namespace velmora::korvane::trader
