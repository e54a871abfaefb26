// The session's worker threads: what each reads. The return consumers run the
// loop every session's return consumers share (kernel/return_loop.h), which holds
// their input back until login and ends on the stop item "exception" in every
// state of the session. The handling of the items themselves belongs to the
// request engine, the start-up loading, the order and trade returns, the quotes
// and the save thread.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <functional>

#include "korvane/kernel/return_loop.h"
#include "korvane/kernel/trade_return_loop.h"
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

// The return consumers' loop over the session (kernel/return_loop.h): no login follows once the
// API is released.
static void serve_returns(TraderApi& s, const ChanPtr& chan, std::function<void(Item&)> handle,
                          std::function<bool()> idle = {}) {
  kernel::serve_returns(
      {s.is_login, [&s] { return s.released(); }, *chan, std::move(handle), std::move(idle)});
}

void TraderApi::whilereq() { trader::whilereq(*this); }

void TraderApi::whilereq_order() { trader::whilereq_order(*this); }

void TraderApi::checkrsp() { trader::checkrsp(*this); }

void TraderApi::checkOnRtnOrder() {
  serve_returns(*this, OnRtnOrderqueue, [this](Item& item) { handle_order_item(*this, item); });
}

void TraderApi::checkOnRtnTrade() {
  SessionTradeDesk desk(*this);
  kernel::TradeConsumer trades(ledger, desk);
  serve_returns(
      *this, OnRtnTradequeue, [&trades](Item& item) { trades.handle(item); },
      [&trades] { return trades.retry(); });
}

void TraderApi::NewQuote() { serve_quotes(*this); }

void TraderApi::ReqOperation() { trader::ReqOperation(*this); }

void TraderApi::OrderOperation() { trader::OrderOperation(*this); }

void TraderApi::start_workers() {
  auto report = linkwell::report_to(exception_queue);
  auto make = [&](void (TraderApi::*body)(), std::string_view prefix = "WorkThread") {
    return std::make_shared<linkwell::WorkThread>([this, body] { (this->*body)(); }, report,
                                                  prefix);
  };
  sendreqqry = make(&TraderApi::whilereq, "TD_whilereq");
  sendreqqry_order = make(&TraderApi::whilereq_order, "TD_whilereq_order");
  sendrsp = make(&TraderApi::checkrsp);
  sendOnRtnOrder = make(&TraderApi::checkOnRtnOrder);
  sendOnRtnTrade = make(&TraderApi::checkOnRtnTrade);
  threads = {sendreqqry, sendrsp, sendOnRtnOrder, sendOnRtnTrade};
  sendreqqry->start();
  sendrsp->start();
  sendreqqry_order->start();
  sendOnRtnOrder->start();
  sendOnRtnTrade->start();
  if (has_quote_channel()) {
    newquote = make(&TraderApi::NewQuote);
    threads.push_back(newquote);
    newquote->start();
  }
  init_queue = make(&TraderApi::init_notify);
  init_queue->start();
  // The supervisor has no failure channel of its own.
  exception = std::make_shared<linkwell::WorkThread>([this] { exception_thread_td(); },
                                                     linkwell::ReportSink{}, "WorkThread");
  exception->start();
  reqoperation = make(&TraderApi::ReqOperation);
  threads.push_back(reqoperation);
  reqoperation->start();
  orderoperation = make(&TraderApi::OrderOperation);
  threads.push_back(orderoperation);
  orderoperation->start();
  savedata = make(&TraderApi::save_data);
  threads.push_back(savedata);
  savedata->start();
}

}  // namespace velmora::korvane::trader
