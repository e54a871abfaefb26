// The order sender: inserts and cancels go out as soon as the session is logged in and the flow
// controller admits them, without waiting for the exchange. A sent insert enters the order book
// at once as a local record (status "a") unless a return for it came first.
#include "korvane/sessions/live/order_sender.h"

#include <atomic>
#include <climits>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/record_py.h"
#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/lock_wait.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/session_log.h"
#include "korvane/rules/ledger/order_words.h"
#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/requests/order_answer.h"
#include "korvane/sessions/requests/send_line.h"
#include "korvane/sessions/requests/session_id.h"
#include "korvane/sessions/live/live_order_returns.h"
#include "korvane/sessions/live/queued_item.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/session_ids.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using namespace requests;

namespace nb = nanobind;

namespace {

#ifdef VELMORA_TEST_HOOKS
std::atomic<AfterInsertSent> after_insert_sent_hook{nullptr};
std::atomic<AfterInsertSent> before_insert_recorded_hook{nullptr};
#endif

// The front or session id as the order returns carry it; 0 for the placeholder of a session
// not yet logged in.
int id_number(const std::string& text) {
  const core::Value v = id_value(text);
  const long long* i = std::get_if<long long>(&v);
  return i && *i >= INT_MIN && *i <= INT_MAX ? static_cast<int>(*i) : 0;
}

}  // namespace

ledger::OrderRecord local_order(const Request& kw) {
  const int n = kw.nRequestID;
  ledger::OrderRecord rec{};
  const core::NamedValues& p = kw.params;
  const std::string dir = as_text(required(p, "Direction"), "Direction");
  const std::string off = as_text(required(p, "Offset"), "Offset");
  rec.StatusMsg = "vmtrd报单已报送";
  rec.OrderStatus = ctp::THOST_FTDC_OST_Unknown;
  // The request table checked both words before the order was numbered.
  rec.Direction = ledger::direction_code(dir).value_or(ctp::THOST_FTDC_D_Sell);
  rec.CombOffsetFlag =
      std::string(1, ledger::offset_code(off).value_or(ctp::THOST_FTDC_OF_CloseYesterday));
  rec.CombHedgeFlag = as_text(required(p, "HedgeFlag"), "HedgeFlag");
  // A market order has no price of its own until the exchange's return gives one: the frozen
  // amounts value it at its quote meanwhile.
  const core::Value& price = required(p, "LimitPrice");
  rec.LimitPrice = core::is_none(price) ? std::numeric_limits<double>::quiet_NaN()
                                        : as_double(price, "LimitPrice");
  rec.VolumeTotalOriginal = rec.VolumeTotal = as_int(required(p, "Volume"), "Volume");
  rec.RequestID = n;
  // Then every other key of the request that the order record has; a value that does not fit
  // its field leaves the field as it is.
  core::from_values(p, rec, /*skip_unfit=*/true, {"nRequestID", "Direction", "LimitPrice"});
  rec.FrontID = id_number(kw.FrontID);
  rec.SessionID = id_number(kw.SessionID);
  return rec;
}

namespace {

// An insert registered in an earlier front session goes out under the current one (ids): a new
// reference and key, so its returns, which carry the current front and session, match it.
void rebind_to_current_session(TraderApi& s, const QueuedItem& q, const SessionIds& ids) {
  Request& kw = *q.kw;
  if (ids.FrontID == kw.FrontID && ids.SessionID == kw.SessionID) return;
  std::string ref = std::to_string(++s.OrderRef);
  q.filled.set_order_ref(ref);
  s.ReqID.update(kw, [&](Request& r) {
    set(r.params, "OrderRef", ref);
    set(r.params, "order_id", ids.FrontID + "_" + ids.SessionID + "_" + ref);
    r.FrontID = ids.FrontID;
    r.SessionID = ids.SessionID;
  });
}

// The session's ids for an insert, read under data_lock, which a user may hold as long as they
// like. The sender waits for the lock only while the insert's caller still waits and the session
// is not released, so that the orders behind it are not held up by an insert nobody waits for any
// more: none once either ends. An insert without a waiting caller waits for the lock however long
// it is held, and the orders behind it with it.
std::optional<SessionIds> insert_ids(TraderApi& s, const Request& kw) {
  if (!kw.wait_return) return session_ids(s);
  return session_ids_unless(
      s, [&s, n = kw.nRequestID] { return s.released() || !outcomes(s).waiting(n); });
}

// An order whose caller gave up waiting and was told so: it must not reach the exchange now.
std::optional<int> withdrawn(TraderApi& s, const QueuedItem& q) {
  s.log_soon(requests::withdrawn_line(q.kind.reqoper, request_text(*q.kw)), false);
  return std::nullopt;
}

using Answers = std::vector<std::pair<int, OrderAnswer>>;

// Books the inserts sent and not yet booked, in the order they went out, each after its send
// line. data_lock held. The answers of their callers, each with the booked record: delivered
// once the lock is let go, so that a caller woken by its answer does not wait for it.
Answers book_taken(TraderApi& s) {
  Answers answers;
  for (SentInsert& i : s.sent_inserts.take()) {
    if (!i.line.empty()) s.log(i.line, false);
    // An early order return may already have put the order in the book; it stays. One sent before
    // a reconnection emptied the book is left to that connection's reload.
    const ledger::OrderRecord& booked = s.ledger.book_sent(i.order_id, i.order, i.sent_on);
    if (!i.answer) continue;
    OrderAnswer answer;
    answer.order_id = i.order_id;
    answer.record = booked;
    answers.emplace_back(i.nRequestID, std::move(answer));
  }
  // One booked after a reload that did not bring it back is named now.
  if (s.ledger.sent.any_set_aside()) name_not_reloaded(s);
  return answers;
}

// Then the lines queued while the sender held the lock: it writes none as it lets the lock go.
void deliver(TraderApi& s, Answers answers) {
  for (auto& [n, answer] : answers) outcomes(s).deliver_answer(n, std::move(answer));
  s.try_flush_log();
}

// The next order to send. While sent inserts wait to be booked it waits for data_lock or for
// that order, whichever comes first: the orders behind an insert are not held up by its booking.
Item next_order(TraderApi& s) {
  linkwell::Chan<Item>& chan = s.sendReqQryqueue_order->chan();
  while (s.sent_inserts.any() && chan.empty()) {
    if (!kernel::take_unless(s.ledger.data_lock, [&chan] { return !chan.empty(); })) break;
    Answers answers;
    {
      std::lock_guard lk(s.ledger.data_lock, std::adopt_lock);
      answers = book_taken(s);
    }
    deliver(s, std::move(answers));
  }
  return chan.get();
}

// Sends the order once the session is logged in and the flow controller admits it, on the
// connection the session logged in on (its generation goes to sent_on): its code, or none when
// nothing was sent (the session released, or the caller gave up waiting).
std::optional<int> send_logged_in(TraderApi& s, const QueuedItem& q, int& sent_on) {
  Request& kw = *q.kw;
  const int n = kw.nRequestID;
  for (bool again = false;; again = true) {
    // Round again after reading an insert's ids under data_lock, which it lets go writing nothing
    // (whilereq_order): what others queued meanwhile is written before it waits for a login.
    if (again) s.try_flush_log();
    // No order goes out before the login: the inserts sent before it are booked first, as the
    // connection's events find them.
    if (!s.is_login) book_sent_inserts(s);
    s.login_bell.wait(s.is_login, [&s] { return s.released(); });
    // Cut off by the session's Release: nothing is sent, and no line is written; the caller
    // learns that the session closed when this sender ends.
    if (s.released()) return std::nullopt;
    const int generation = s.current_generation();
    // A release while the flow controller holds the order ends its wait: it will not be sent.
    while (!s.TimeFrequency->flow().enable_reqtime(kw.reqfunc)) {
      if (s.released()) return std::nullopt;
    }
    // An insert's ids are read before the claim (a claimed order's caller waits for its answer,
    // and nothing but the send stands between the two) and before front_lock, which comes after
    // data_lock. A connection event after this read changes the generation checked below.
    std::optional<SessionIds> ids;
    if (kw.reqfunc == "OrderInsert") {
      ids = insert_ids(s, kw);
      // The lock was still held when the session was released, or when its caller gave up (the
      // caller's withdrawal is final: the claim below could not win either).
      if (!ids) return s.released() ? std::nullopt : withdrawn(s, q);
    }
    {
      // From this check through the send no connection event falls in between.
      std::lock_guard front(s.front_lock);
      // The front may have been lost and taken back during the flow controller's wait: the new
      // connection refuses every order before its login, so the order waits for it again.
      if (!s.is_login || s.front_generation != generation) continue;
      // A release does not end the login flag: the released API takes nothing more.
      if (s.released()) return std::nullopt;
      if (!kw.wait_return || outcomes(s).claim(n)) {
        if (ids) rebind_to_current_session(s, q, *ids);
        sent_on = generation;
        ctp::CThostFtdcTraderApi* api = s.api();
        return api ? q.filled.send(*api, n) : -1;
      }
    }
    return withdrawn(s, q);
  }
}

void send_order(TraderApi& s, const QueuedItem& q) {
  Request& kw = *q.kw;
  Outcomes& out = outcomes(s);
  const int n = kw.nRequestID;
  SenderHold hold(s.ReqID, n);
  const bool insert = kw.reqfunc == "OrderInsert";
  int sent_on = 0;
  const std::optional<int> sent = send_logged_in(s, q, sent_on);
  if (!sent) {
    // Released while it waited: its caller learns so now, not when its own wait runs out (the
    // sender goes on after a worker failure, refusing what still comes).
    if (kw.wait_return) out.post_closed(n);
    return;
  }
  const int code = *sent;
  if (code != 0 && s.released()) {
    // Released as it went out: not sent, and its caller learns so now.
    if (kw.wait_return) out.post_closed(n);
    return;
  }
  std::string line = send_line(q.kind.reqoper, code, kw);
  s.TimeFrequency->flow().add_reqtime(kw.reqfunc);
  if (code == 0 && insert) {
    // A placed insert is booked under data_lock before its answer, which carries the book's
    // record; its line goes first. Booked now when the lock is free, else once it is (or by the
    // order-return consumer, before any return), with the orders behind it sent meanwhile.
    std::string order_id = as_text(required(kw.params, "order_id"), "order_id");
#ifdef VELMORA_TEST_HOOKS
    if (auto hook = before_insert_recorded_hook.load()) hook(s, kw);
#endif
    s.sent_inserts.add({std::move(order_id), local_order(kw), kw.no_log ? "" : line, n,
                        kw.wait_return, sent_on});
#ifdef VELMORA_TEST_HOOKS
    if (auto hook = after_insert_sent_hook.load()) hook(s, kw);
#endif
    Answers answers;
    {
      std::unique_lock lk(s.ledger.data_lock, std::try_to_lock);
      if (lk.owns_lock()) answers = book_taken(s);
    }
    deliver(s, std::move(answers));
    return;
  }
  // Every other caller learns what came of its order before anything a user can hold up
  // (data_lock, the console): its line is queued for the log, and printed after.
  if (!kw.no_log) s.log_soon(line, false);
  OrderAnswer answer;
  if (code != 0) {
    answer.failed = true;
    answer.text = line;
  } else {
    answer.order_id = as_text(required(kw.params, "order_id"), "order_id");
    answer.text = "vmtrd撤单已报送";
  }
  if (kw.wait_return) out.deliver_answer(n, std::move(answer));
  // Written now unless a user holds data_lock; then the query sender writes them once it is let
  // go, and the orders behind this one go out meanwhile.
  s.try_flush_log();
  if (code != 0) core::py_print(line);
}

}  // namespace

#ifdef VELMORA_TEST_HOOKS
void set_after_insert_sent(AfterInsertSent hook) { after_insert_sent_hook.store(hook); }
void set_before_insert_recorded(AfterInsertSent hook) {
  before_insert_recorded_hook.store(hook);
}
#endif

void book_sent_inserts(TraderApi& s) {
  if (!s.sent_inserts.any()) return;
  Answers answers;
  {
    std::lock_guard lk(s.ledger.data_lock);
    answers = book_taken(s);
  }
  deliver(s, std::move(answers));
}

void whilereq_order(TraderApi& s) {
  ClosedOnExit closing(outcomes(s), true);
  // Its callers learn what came of their orders before the console is written to: the lines
  // queued while it held data_lock are written after their answers (send_order).
  kernel::SessionLog::NoWritesAtLetGo answers_first;
  for (;;) {
    Item item = next_order(s);
    if (is_text(item, "exception")) {
      // Their callers are told what became of them, not that the session closed.
      book_sent_inserts(s);
      break;
    }
    const QueuedItem* q = queued_item(item);
    if (!q) throw std::runtime_error("not an order request item: " + item_text(item));
    send_order(s, *q);
  }
}

}  // namespace velmora::korvane::trader
