/*
 * Turns the front's order-side callbacks into changes of the order book, log lines and events for
 * the user. handle_order_item gives each item to the kernel's handler, which calls back into
 * dispatch for a callback message, and dispatch picks the path by callback name. Log lines are
 * written under data_lock, and some paths take that lock again while holding it, so it has to stay
 * recursive. Where orders_booked_lock is held together with it, data_lock is taken first. After a
 * callback message the highest handled sequence number is raised, and the check for orders not
 * reloaded reads it.
 */
#include "korvane/sessions/live/live_order_returns.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/repr.h"
#include "core/text.h"
#include "korvane/kernel/callback_message.h"
#include "korvane/kernel/return_loop.h"
#include "korvane/rules/answers/events.h"
#include "korvane/rules/orders/order_returns.h"
#include "korvane/sessions/live/money_operations.h"
#include "korvane/sessions/live/order_sender.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using RspInfo = ctp::CThostFtdcRspInfoField;

namespace {

// Empty when the message carries no RspInfo, so the lines built from it still read, with nothing
// after their label.
std::string error_msg(const CallbackMessage& msg) {
  const RspInfo* info = msg.pRspInfo.as<RspInfo>();
  return info ? info->ErrorMsg : std::string();
}

std::string reqoper(const CallbackMessage& msg) {
  const std::string* oper = msg.kw.text("reqoper");
  return oper ? *oper : std::string();
}

// The order-behaviour counters of an instrument, written to the log only.
void log_statistics(TraderApi& s, const std::string& head, const std::string& InstrumentID) {
  const accounting::OrderRisk risk = get_order_risk(s, InstrumentID);
  std::lock_guard lk(s.ledger.data_lock);
  s.log(core::now_str() + head + InstrumentID + "的报撤单统计:" + core::repr(risk) + "\n", false);
}

// A refused insert or cancel: its line, with the registered request; a refused insert also
// cancels its order in the book and pushes it.
void refused_request(TraderApi& s, const CallbackMessage& msg, bool insert) {
  const std::string n = msg.nRequestID ? std::to_string(*msg.nRequestID) : "None";
  // A message without a request number takes the same path as one whose number the registry does
  // not know: it is logged with its raw payload, and the book stays unchanged.
  std::optional<Request> kw = msg.nRequestID ? s.ReqID.copy(*msg.nRequestID) : std::nullopt;
  if (!kw) {
    std::lock_guard lk(s.ledger.data_lock);
    s.log(core::now_str() + " -" + msg.reqfunc + reqoper(msg) + "失败,错误信息:" + error_msg(msg) +
          ",nRequestID:" + n + ",未找到该请求,回报未处理:" + msg.rsp.repr() + "\n");
    return;
  }
  // Built before data_lock is taken, so that turning the request into JSON does not lengthen the
  // time the lock is held.
  const std::string line = core::now_str() + " -" + msg.reqfunc + reqoper(msg) +
                           "失败,错误信息:" + error_msg(msg) + ",nRequestID:" + n +
                           ",参数:" + core::json_value(kw->dict(), false) + "\n";
  std::lock_guard lk(s.ledger.data_lock);
  s.log(line);
  // A refused cancel ends here: only its line is written, and the order it aimed at is not
  // touched.
  if (!insert) return;
  const std::string* order_id = kw->params.text("order_id");
  if (!order_id) {
    s.log(core::now_str() + " -报单请求" + n + "没有order_id,委托单未更新\n");
    return;
  }
  // The refusal may come before the sender recorded the insert as sent, or after a new connection
  // emptied the book: the record it makes is the one the sender books, with the ids it went out
  // under, which the refused request does not carry.
  orders::book_refused_insert(s.ledger.OrderDict, *order_id, local_order(*kw),
                              msg.rsp.as<ctp::CThostFtdcInputOrderField>(), error_msg(msg));
  // data_lock is still held here and push_order takes it again, so no other thread holding that
  // lock can change the record between the booking and the push.
  push_order(s, *order_id);
}

void error_return(TraderApi& s, const CallbackMessage& msg) {
  // Stays null for a combination action's error, which is therefore logged without counters. An
  // insert's error gets them only if the instrument book holds the instrument; for a cancel's
  // error a payload of the expected type is enough.
  const std::string* InstrumentID = nullptr;
  bool statistics = false;
  if (msg.reqfunc == "OnErrRtnOrderInsert") {
    if (const auto* r = msg.rsp.as<ctp::CThostFtdcInputOrderField>())
      InstrumentID = &r->InstrumentID;
    std::lock_guard lk(s.ledger.data_lock);
    statistics = InstrumentID && s.ledger.ProductPropertyDict.contains(*InstrumentID);
  } else if (msg.reqfunc == "OnErrRtnOrderAction") {
    if (const auto* r = msg.rsp.as<ctp::CThostFtdcOrderActionField>())
      InstrumentID = &r->InstrumentID;
    statistics = InstrumentID != nullptr;
  }
  std::lock_guard lk(s.ledger.data_lock);
  s.log(core::now_str() + orders::error_return_text(msg.reqfunc, error_msg(msg), msg.rsp.repr()) +
        "\n");
  // statistics is true only where InstrumentID was set, so the pointer can be followed. It points
  // into the payload of msg, which outlives this call.
  if (statistics) log_statistics(s, " -合约", *InstrumentID);
}

void dispatch(TraderApi& s, const CallbackMessage& m);

void order_return(TraderApi& s, const ctp::CThostFtdcOrderField& rtn, std::uint64_t seq) {
  orders::BookedReturn booked;
  {
    std::lock_guard lk(s.ledger.data_lock);
    // A return counted before the start-up's order query answered is older than what it loaded.
    booked = orders::take_order_return(s.ledger, rtn, s.FrontID, s.SessionID, seq < s.orders_seq);
    // The sequence comparison is only an input, and the verdict is booked.stale. With orders_seq
    // at 120, return 118 is passed as older and return 120 is not. A stale return stops here: it
    // is not counted as booked, saves nothing, asks no queries and pushes no event.
    if (booked.stale) {
      const char* older = booked.behind_emptied ? "的回报早于重连前委托单簿所载,未载入,状态:"
                                                : "的回报早于委托单簿所载,未更新,状态:";
      s.log(core::now_str() + " -委托单" + booked.order_id + older +
                std::string(1, rtn.OrderStatus) + ",成交数量:" + std::to_string(rtn.VolumeTraded) +
                "\n",
            false);
      return;
    }
    // The first return that reports a fill dates it for the funds.
    s.ledger.funds_order.note_traded(rtn.ExchangeID, rtn.OrderSysID, seq, rtn.VolumeTraded);
    if (booked.external) {
      s.log(core::now_str() +
            orders::external_order_text(*s.ledger.OrderDict.find(booked.order_id), s.FrontID,
                                        s.SessionID) +
            "\n");
    }
  }
  {
    // Counted after data_lock is let go, so a thread woken by order_booked does not run into this
    // one still holding it.
    std::lock_guard lk(s.orders_booked_lock);
    ++s.orders_booked;
  }
  s.order_booked.notify_all();
  put_text(s.save_data_queue, "order");
  if (orders::status_asks_requery(rtn.OrderStatus)) {
    // Funds are asked for the account as a whole, hence no instrument; positions only for the
    // instrument of this return. Both are queued outside the data_lock block above.
    quiet_query(s, "ReqQryTradingAccount", nullptr);
    quiet_query(s, "ReqQryInvestorPosition", &rtn.InstrumentID);
    log_statistics(s, " -OnRtnOrder合约", rtn.InstrumentID);
  }
  // Looks the order up again under a fresh lock, so the user gets the book's present record, which
  // may be newer than this return.
  push_order(s, booked.order_id);
}

}  // namespace

void quiet_query(TraderApi& s, const std::string& name, const std::string* InstrumentID) {
  auto r = std::make_shared<Request>();
  if (InstrumentID) r->params.set("InstrumentID", *InstrumentID);
  r->params.set("no_back", true);
  // The flags are set both as parameters and as fields of the request. The query sender goes by
  // the no_log field when it decides whether to write its lines.
  r->params.set("no_log", true);
  r->no_back = true;
  r->no_log = true;
  s.sendreq(name, r);
}

void push_order(TraderApi& s, const std::string& order_id) {
  std::lock_guard lk(s.ledger.data_lock);
  // Points into the order book, so the lock is kept until the event has been built and handed
  // over.
  const ledger::OrderRecord* rec = s.ledger.OrderDict.find(order_id);
  if (!rec) {
    s.log(core::now_str() + " -委托单" + order_id + "已不在委托单簿中(前置重连已清空),未推送\n",
          false);
    return;
  }
  answers::OrdersEvent e;
  e.order.set(order_id, *rec);
  SessionOutbox(s, 0).push_event(std::move(e));
}

void name_not_reloaded(TraderApi& s) {
  bool taken_out = false;
  {
    std::lock_guard lk(s.ledger.data_lock);
    std::uint64_t booked = 0;
    {
      // Held just long enough to read the number, inside data_lock. Taking the two locks in the
      // opposite order elsewhere could deadlock with this.
      std::lock_guard b(s.orders_booked_lock);
      booked = s.order_side_handled;
    }
    // The size is compared, rather than the lines counted, because an order can leave the book
    // without a line; the save must be queued for that too.
    const std::size_t held = s.ledger.OrderDict.size();
    for (const ledger::OrderRecord& o : orders::take_not_reloaded(s.ledger, booked))
      s.log(core::now_str() + orders::not_reloaded_text(o) + "\n");
    taken_out = s.ledger.OrderDict.size() != held;
  }
  if (taken_out) put_text(s.save_data_queue, "order");
}

void handle_order_item(TraderApi& s, Item& item) {
  kernel::handle_order_item(
      item,
      [&s](const std::string& line) {
        std::lock_guard lk(s.ledger.data_lock);
        s.log(line);
      },
      [&s](const CallbackMessage& msg) { dispatch(s, msg); });
  // Handled, booked or not: a trade return behind it waits no more.
  if (auto msg = std::dynamic_pointer_cast<const CallbackMessage>(item.native())) {
    {
      // The maximum keeps the number from going back: after 57, a message numbered 41 leaves it at
      // 57. It must be raised before name_not_reloaded runs, which reads it to judge which reloads
      // can be settled.
      std::lock_guard lk(s.orders_booked_lock);
      s.order_side_handled = std::max(s.order_side_handled, msg->seq);
    }
    s.order_booked.notify_all();
    // The reloads' verdicts that waited for this return.
    if (s.ledger.sent.any_set_aside()) name_not_reloaded(s);
  }
}

namespace {

void dispatch(TraderApi& s, const CallbackMessage& m) {
  // A return of an insert the order sender sent finds it booked.
  book_sent_inserts(s);
  const CallbackMessage* msg = &m;
  const std::string& name = msg->reqfunc;
  if (name == "OnRspOrderInsert") return refused_request(s, *msg, true);
  if (name == "OnRspOrderAction") return refused_request(s, *msg, false);
  // The two refusals above are handled before this check because their line is worth writing even
  // without a payload; the returns below have nothing to work on without one.
  if (!msg->rsp) return;
  if (name == "OnErrRtnOrderInsert" || name == "OnErrRtnOrderAction" ||
      name == "OnErrRtnCombActionInsert")
    return error_return(s, *msg);
  if (name == "OnRtnCombAction") return handle_comb_action(s, *msg);
  if (name == "OnRtnOrder") {
    if (const auto* rtn = msg->rsp.as<ctp::CThostFtdcOrderField>()) order_return(s, *rtn, msg->seq);
  }
}

}  // namespace

}  // namespace velmora::korvane::trader
