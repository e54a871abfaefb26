// The session's worker threads and the frame of their loops: what each reads,
// when it holds its input back until login, and the stop item "exception",
// which ends every one of them in every state of the session (a session shut
// down while logged out must not leave threads waiting for a login that never
// comes). The handling of the items themselves belongs to the request engine,
// the start-up loading, the order and trade returns, the quotes and the save
// thread, which build on these loops.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/trader/session/answer_consumer.h"
#include "korvane/trader/session/dispatchers.h"
#include "korvane/trader/session/order_return_consumer.h"
#include "korvane/trader/session/order_sender.h"
#include "korvane/trader/session/query_sender.h"
#include "korvane/trader/session/quote_consumer.h"
#include "korvane/trader/session/trade_return_consumer.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace {

void nap(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

// While the session is logged out the order and trade returns are gathered
// once per login_poll, in the order they came, and handled after the login:
// putting a taken item back at the end of the channel would let a fill
// overtake the acceptance of its order. The stop item still ends the thread.
// Returns false when the stop item came.
static bool hold_until_login(TraderApi& s, const ChanPtr& chan, std::deque<Item>& held) {
  while (!s.is_login && !s.released()) {
    while (!chan->chan().empty()) {
      Item item = chan->chan().get();
      if (is_text(item, "exception")) return false;
      held.push_back(std::move(item));
    }
    nap(core::settings().login_poll);
  }
  return true;
}

// What a return consumer does with one item, once the session is logged in.
using ReturnHandler = std::function<void(TraderApi&, Item&)>;
// What it does while its channel is empty and the session is logged in; true
// while it has work left (then it is called again every parked_trade_retry).
using IdleHandler = std::function<bool()>;

static Item next_return(TraderApi& s, const ChanPtr& chan, std::deque<Item>& held,
                        const IdleHandler& idle) {
  if (!held.empty()) {
    Item item = std::move(held.front());
    held.pop_front();
    return item;
  }
  if (!idle) return chan->chan().get();
  // The idle work only while nothing waits: the handler does it before each item anyway.
  if (auto item = chan->chan().get_until(linkwell::Clock::now())) return std::move(*item);
  // Logged out, the work left stays as it was last found: it is retried after the login.
  for (bool pending = true; pending;) {
    if (s.is_login) pending = idle();
    if (!pending) break;
    auto item =
        chan->chan().get_until(linkwell::deadline_after(core::settings().parked_trade_retry));
    if (item) return std::move(*item);
  }
  return chan->chan().get();
}

// The return consumers' loop: the held returns first, then the channel. An
// item taken while logged out waits in hand for the login, the items behind it
// are gathered in order, and a stop item among them ends the thread at once.
static void serve_returns(TraderApi& s, const ChanPtr& chan, const ReturnHandler& handle = {},
                          const IdleHandler& idle = {}) {
  std::deque<Item> held;
  if (!hold_until_login(s, chan, held)) return;
  for (;;) {
    Item item = next_return(s, chan, held, idle);
    if (is_text(item, "exception")) return;
    if (!hold_until_login(s, chan, held)) return;
    if (handle && s.is_login) handle(s, item);
  }
}

void TraderApi::whilereq() { trader::whilereq(*this); }

void TraderApi::whilereq_order() { trader::whilereq_order(*this); }

void TraderApi::checkrsp() { trader::checkrsp(*this); }

void TraderApi::checkOnRtnOrder() { serve_returns(*this, OnRtnOrderqueue, handle_order_item); }

void TraderApi::checkOnRtnTrade() {
  TradeConsumer trades(*this);
  serve_returns(
      *this, OnRtnTradequeue, [&trades](TraderApi&, Item& item) { trades.handle(item); },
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
