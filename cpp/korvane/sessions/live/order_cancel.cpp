// cancel_order: asks the exchange to cancel one working order. It does not wait for the
// exchange: the cancellation, or its refusal, comes back later as an order return.
#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "core/reentrant_mutex.h"
#include "core/settings.h"
#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/rules/entry/entry_request.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/sessions/live/entry_messages.h"
#include "korvane/sessions/live/live_order_entry.h"
#include "korvane/sessions/live/live_order_port.h"
#include "korvane/sessions/live/order_sender.h"
#include "korvane/sessions/live/own_thread.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

constexpr std::string_view kCancelLabel = "撤单";

// All traded, part traded and no longer queueing, not traded and no longer queueing, cancelled.
bool finished(char OrderStatus) {
  return OrderStatus == ctp::THOST_FTDC_OST_AllTraded ||
         OrderStatus == ctp::THOST_FTDC_OST_PartTradedNotQueueing ||
         OrderStatus == ctp::THOST_FTDC_OST_NoTradeNotQueueing ||
         OrderStatus == ctp::THOST_FTDC_OST_Canceled;
}

// How often a cancel waiting for the order book's reload looks whether the session was
// released meanwhile.
constexpr std::chrono::milliseconds kReleaseCheck{50};

// A cancel made by the thread that holds data_lock, of an order the book lacks while it reloads:
// the reload needs that lock, so the cancel cannot wait for it.
const entry::Refusal kReloadingUnderHold{
    " -撤单失败,重连后委托单正在重新载入,该委托单暂不在委托单簿中,请释放data_lock以完成载入",
    ",参数:"};
// A cancel of an order the book lacks after the start-up went on without its order load: no load
// is coming until the user asks for every order.
const entry::Refusal kNotReloaded{
    " -撤单失败,该委托单不在委托单簿中,登录后委托单未能载入,不会再自动载入;请发送不带过滤条件的"
    "委托单查询(api.sendreq(\"ReqQryOrder\", {}))载入委托单后再撤单",
    ",参数:"};

struct Lookup {
  std::optional<ledger::OrderRecord> order;
  // The seconds it waited for the order book's reload. late: the reload had not come when the
  // cancel's time-out ran out; cut_off: the session was released while it waited; held: the
  // caller's thread holds data_lock, which the reload needs, so it did not wait; not_reloaded: no
  // reload is coming.
  double waited = 0.0;
  bool late = false, cut_off = false, held = false, not_reloaded = false;
};

// The lock as a condition wait lets it go and takes it back: a retake that gives up at the
// calling thread's bound keeps why instead of throwing, and the lock is then not held.
struct Relock {
  core::ReentrantMutex& m;
  std::optional<core::LockWaitExpired> lost;
  void unlock() { m.unlock(); }
  void lock() noexcept {
    try {
      m.lock();
    } catch (const core::LockWaitExpired& e) {
      lost = e;
    }
  }
};

// The order under order_id, from the book. A book a connection emptied lacks the orders the
// start-up's reload brings back: a cancel of one of them waits for that reload (through a drop
// and the next connection's reload too) within its time-out, or until the session's release,
// and looks again. A caller holding data_lock is not made to wait: a wait on the condition lets
// go of one level of the lock only, and the reload could not be booked meanwhile. However the
// thread took the lock (a user's hold, or the session's own while it runs a user channel's put).
// Once the start-up went on without its order load, none is waited for.
Lookup order_to_cancel(TraderApi& s, const std::string& order_id, double timeout) {
  using Clock = std::chrono::steady_clock;
  Lookup r;
  std::optional<Clock::time_point> began;
  const bool held_before = s.ledger.data_lock.held_by_this_thread();
  std::unique_lock lk(s.ledger.data_lock);
  book_sent_inserts(s);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (began) r.waited = std::chrono::duration<double>(now - *began).count();
    if (const ledger::OrderRecord* o = s.ledger.OrderDict.find(order_id)) {
      r.order = *o;
      return r;
    }
    if (!s.ledger.orders_reloading) return r;
    r.not_reloaded = s.orders_given_up_on == s.current_generation();
    r.held = held_before;
    if (r.not_reloaded || r.held) return r;
    r.cut_off = s.released();
    r.late = !r.cut_off && r.waited >= timeout;
    if (r.cut_off || r.late) return r;
    if (!began) began = now;
    const auto deadline = *began + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(timeout));
    // The wait takes the lock back where it cannot throw: a retake given up at the call's
    // bound is thrown once the wait has returned, holding nothing.
    Relock relock{s.ledger.data_lock, std::nullopt};
    lk.release();
    s.ledger.orders_reloaded.wait_until(relock, std::min(deadline, now + kReleaseCheck));
    if (relock.lost) throw *relock.lost;
    lk = std::unique_lock(s.ledger.data_lock, std::adopt_lock);
  }
}

EntryResult cancel(TraderApi& s, core::NamedValues& i, const core::UnfitValues& unfit) {
  try {
    if (auto r = entry::refuse_bad_text(kCancelLabel, entry::cancel_keys, unfit))
      return {std::nullopt, refuse(s, i, *r)};
    if (auto r = entry::missing_read_key(kCancelLabel, entry::cancel_keys, i))
      return {std::nullopt, refuse(s, i, *r)};
    const entry::Memo memo = entry::read_memo(i, unfit);
    if (memo == entry::Memo::Refused)
      return {std::nullopt, refuse(s, i, entry::bad_parameter(kCancelLabel))};
    // Before the look-up, which may wait for the order book's reload.
    if (auto r = order_blocked_here(s, kCancelLabel, false))
      return {std::nullopt, refuse(s, i, *r)};
    const std::string* order_id = i.text("order_id");
    const double timeout = core::settings().order_answer_timeout;
    const Lookup found = order_id ? order_to_cancel(s, *order_id, timeout) : Lookup{};
    const std::optional<ledger::OrderRecord>& order = found.order;
    if (found.late)
      return {std::nullopt,
              logged(s, core::now_str() + " -" + std::string(kCancelLabel) +
                            "错误,获取回报超时,参数:" + request_text(i) + "请检查网络\n")};
    if (found.cut_off) return {std::nullopt, kCutOffText};
    if (found.not_reloaded) return {std::nullopt, refuse(s, i, kNotReloaded)};
    if (found.held) return {std::nullopt, refuse(s, i, kReloadingUnderHold)};
    if (!order)
      return {std::nullopt, refuse(s, i, entry::Refusal{" -撤单失败,委托单不存在", ",参数:"})};
    if (finished(order->OrderStatus))
      return {std::nullopt, refuse(s, i, entry::Refusal{" -委托单已结束,不可重复撤单", ",参数:"})};
    i.set("InstrumentID", order->InstrumentID);
    i.set("ExchangeID", order->ExchangeID);
    i.set("OrderSysID", order->OrderSysID);
    i.set("wait_return", true);
    // Its wait for the reload counts against its time-out.
    std::optional<double> left;
    if (found.waited > 0) left = timeout - found.waited;
    return submit(s, i, "ReqOrderAction", {kCancelLabel, "请检查委托单"}, memo == entry::Memo::Mark,
                  left);
  } catch (const std::exception& e) {
    return {std::nullopt, refuse(s, i, entry::failed_with(kCancelLabel, e.what()))};
  }
}

}  // namespace

EntryResult cancel_order(TraderApi& s, core::NamedValues& i, const core::UnfitValues& unfit) {
  return bounded_entry(s, "ReqOrderAction", i, [&] { return cancel(s, i, unfit); });
}

VELMORA_OPERATION(Orders, "cancel_order", [](TraderApi& s, requests::OpCall& c) {
  return cancel_order(s, c.request, c.unfit).reply();
});

}  // namespace velmora::korvane::trader
