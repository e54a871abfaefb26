// The query sender: one query of the session on the road at a time. It waits for the flow
// controller's admission, sends, and waits for the request's last answer (each answer within
// the answer time-out) before it takes the next request; the waiting caller gets its own
// outcome. A waiting caller may do the same on its own thread when the road is free (road.h).
//
// Nothing on the road waits for data_lock or the log's lock (which is data_lock): a user may hold
// it while waiting for a query queued behind this one. The road's lines are queued for the log
// (session_log.h) and written once the lock is free; its caller writes them, if still queued,
// when it learns its outcome, and the sender when it is idle.
//
// A lost front fails only the query on the road: the queries queued behind it are held, in
// their order, until the session is logged in again, and the start-up chain of the new
// connection goes ahead of them. A query a caller waits for is held no longer than its caller's
// deadline; past it the query fails unsent. The session's own queries wait for the login.
#include "korvane/sessions/live/live_query_sender.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/kernel/answer_note.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/process_exit.h"
#include "korvane/kernel/return_code.h"
#include "korvane/kernel/road_wait.h"
#include "korvane/kernel/trading_hosts.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/requests/send_line.h"
#include "korvane/sessions/live/progress.h"
#include "korvane/sessions/live/queued_item.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using namespace requests;

namespace {

// The road as the query sender holds it for the request on it, sent on connection `sent_on`.
class SenderRoad final : public kernel::TradingRoad {
 public:
  SenderRoad(TraderApi& s, int sent_on) : TradingRoad(s), s_(s), sent_on_(sent_on) {}
  bool released() override { return s_.released(); }
  void log(const std::string& text, bool print) override { s_.log_soon(text, print); }
  // A refused authentication or login of the connection now up: the session ends once the road is
  // let go, since its Release waits for the log's lock (end_if_login_refused). A lost
  // connection's refusal ends nothing: the next connection logs in anew.
  bool refused_login() override {
    if (sent_on_ != s_.current_generation()) return false;
    s_.requests_->login_refused = true;
    return true;
  }
  void progress_start() override { trader::progress_start(s_); }
  void progress_step() override { trader::progress_step(s_); }

 private:
  TraderApi& s_;
  int sent_on_;
};

// What the API answers a request while it has no connection to the front.
constexpr int kFrontLost = -1;

// The start-up chain's last query: its answer completes the start-up.
constexpr std::string_view kStartupFunds = "ReqQryTradingAccount";
// The start-up chain's order query: its answer reloads the order book.
constexpr std::string_view kStartupOrders = "ReqQryOrder";

// The start-up's own query of a step that loads a book, of the connection now up, got no answer
// in time: sent once more, or given up, or the start-up stalls (startup_loads.cpp).
void report_unanswered_startup(TraderApi& s, const QueuedItem& q) {
  SessionOutbox(s, q.kw->connection)
      .startup_query_failed(q.kw->nRequestID, q.kw->reqfuncname,
                            std::string(q.kind.reqoper) + "失败,获取响应超时", true);
}

// The start-up steps before the loads, whose answer takes the chain further: without it the
// start-up stalls.
bool takes_startup_further(std::string_view reqfuncname) {
  static constexpr std::string_view kSteps[] = {"ReqAuthenticate", "ReqUserLogin",
                                                "ReqQrySettlementInfo"};
  for (std::string_view step : kSteps)
    if (step == reqfuncname) return true;
  return false;
}

// A start-up request of the connection now up that the API would not send (a full request queue,
// say): told as a refusal of it is. A send that found the front lost is not: that connection's
// start-up ends with it, and the next one runs its own.
void report_unsent_startup(TraderApi& s, const QueuedItem& q, int code) {
  const Request& kw = *q.kw;
  if (kw.connection == 0 || code == kFrontLost) return;
  const std::string what = std::string(q.kind.reqoper) + "失败," + kernel::return_code_text(code);
  SessionOutbox out(s, kw.connection);
  if (answers::startup_load(kw.reqfuncname)) {
    out.startup_query_failed(kw.nRequestID, kw.reqfuncname, what, false);
    return;
  }
  if (!takes_startup_further(kw.reqfuncname) || !out.continues_startup()) return;
  // The road waits for no data_lock: the line is queued for the log.
  s.log_soon(answers::stalled_startup_line(what), true);
  out.push_event(answers::InitErrorEvent{what});
}

// True while a query that does not log in must wait: the front was lost and the session has not
// logged in since. A send that found the front lost holds for settings().lost_front_hold at most
// when no disconnection is reported. `generation` is the current one, read under front_lock.
bool held_back(TraderApi& s, int generation) {
  Engine& e = *s.requests_;
  std::lock_guard lk(e.lost_front_lock);
  if (!e.lost_front) return false;
  if (!s.is_login) return true;
  const Engine::LostFront& lost = *e.lost_front;
  const double since =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - lost.at).count();
  if (!lost.reported && lost.generation == generation) {
    if (since < core::settings().lost_front_hold) return true;
    // The hold ran out on a front the API never reported lost.
    e.hold_spent = generation;
  }
  // Else logged in since.
  e.lost_front.reset();
  return false;
}

bool held_back(TraderApi& s) { return held_back(s, s.current_generation()); }

// A request of the start-up chain of a connection, or one that logs in: it goes while the
// session is logged out.
bool logs_in(const Request& kw) {
  return kw.connection != 0 || kw.reqfuncname == "ReqAuthenticate" ||
         kw.reqfuncname == "ReqUserLogin";
}

// A start-up request of a connection that has been lost since it was queued: the chain reruns
// from the authentication on the new connection, where a login sent before it would be refused.
void drop_stale(TraderApi& s, const QueuedItem& q) {
  Request& kw = *q.kw;
  s.log_soon(core::now_str() + " -" + std::string(q.kind.reqoper) +
             ":所属连接已断开,请求不再发送,参数:" + request_text(kw) +
             ",请求编号:" + std::to_string(kw.nRequestID) + "\n");
  s.ReqID.set_on_road(kw.nRequestID, false);
  if (kw.wait_return) outcomes(s).post_outcome(kw.nRequestID, false);
}

// A query that the session's Release cut off ends without a line: a caller waiting on it learns
// that the session closed, and answers its user so (served_channel.cpp).
void end_cut_off(TraderApi& s, const QueuedItem& q) {
  const int n = q.kw->nRequestID;
  s.ReqID.set_on_road(n, false);
  if (q.kw->wait_return) outcomes(s).post_closed(n);
}

// Sends an admitted query and waits for its last answer; the road is held throughout. False, with
// nothing sent, when the query must wait for the next login after all.
bool send_admitted(TraderApi& s, const QueuedItem& q) {
  Request& kw = *q.kw;
  Outcomes& out = outcomes(s);
  const int n = kw.nRequestID;
  ctp::CThostFtdcTraderApi* api = s.api();
  int code = -1;
  bool stale;
  int generation;
  // Taken once the query is sure to go: one held back is sent later under its number.
  std::optional<SenderHold> hold;
  {
    // From this check through the send no connection event falls in between.
    std::lock_guard front(s.front_lock);
    generation = s.front_generation;
    // The front may have been lost and taken back while the query waited for admission: the new
    // connection refuses every query before its login.
    if (!logs_in(kw) && held_back(s, generation)) return false;
    hold.emplace(s.ReqID, n);
    // Sent from here on: a quiet query asked for from now on may see a newer state than this
    // one. Until here an identical ask adds nothing; this one's answer is as new as it needs.
    if (q.quiet) q.quiet->end();
    {
      std::lock_guard lk(s.nRequestID_req_lock);
      s.nRequestID_req = n;
    }
    s.ReqID.set_on_road(n, true);
    stale = kw.connection != 0 && kw.connection != generation;
    // A released API sends nothing.
    if (!stale && api) {
      // Its answers are this connection's, whoever asked; the start-up's own funds query marks
      // the connection's loads as in.
      s.ReqID.set_sent_on(n, generation);
      const std::optional<int> replaced = s.note_startup_send(kw, generation);
      if (kw.connection != 0 && kw.reqfuncname == kStartupFunds) s.startup_funds_sent = generation;
      // The loads dated by their send: the start-up's, and a caller's query of every order that
      // stands in for the start-up's order load.
      if (kw.reqfuncname == kStartupOrders ? s.reloads_orders(kw, generation, generation)
                                          : kw.connection != 0 && s.latest_startup_query(kw))
        s.date_send(kw.reqfuncname, n);
      code = q.filled.send(*api, n);
      if (code != 0 && replaced) s.unsent_book_load(kw, *replaced);
    }
  }
  if (stale) {
    drop_stale(s, q);
    return true;
  }
  if (code != 0 && s.released()) {
    end_cut_off(s, q);
    return true;
  }
  if (code == kFrontLost) lost_front(s, generation, false);
  std::string line = send_line(q.kind.reqoper, code, kw);
  if (code != 0) {
    if (!kw.no_log) s.log_soon(line, true);
    report_unsent_startup(s, q, code);
    s.ReqID.set_on_road(n, false);
    if (kw.wait_return) out.post_outcome(n, false);
    return true;
  }
  if (!kw.no_log) s.log_soon(line, false);

  std::optional<RspInfo> last_info;
  SenderRoad holder(s, generation);
  RoadRequest req{n, kw.reqfuncname, std::string(q.kind.reqoper), kw.no_log,
                  [&kw] { return request_text(kw); }};
  req.answer_within = kw.answer_within;
  Waited w = wait_answers(holder, req, last_info);
  if (w == Waited::Ended) return true;
  if (w != Waited::Answered && s.released()) {
    end_cut_off(s, q);
    return true;
  }
  if (w == Waited::Failed || w == Waited::TimedOut) {
    // An answer not come in time may still come (a start-up query's may load its book or take
    // the start-up on): its line tells the time-out, not a loss.
    s.log_soon(w == Waited::TimedOut ? late_answer_line(req) : lost_answers_line(req));
    report_unanswered_startup(s, q);
  }
  s.TimeFrequency->flow().add_reqtime(kw.reqfunc);
  s.ReqID.set_on_road(n, false);
  // The caller learns the outcome once the request is off the road and counted.
  if (kw.wait_return) out.post_outcome(n, w == Waited::Answered && !is_error(last_info));
  return true;
}

// Waits for the front's admission and sends; false when the query must wait for the next login.
bool send_query(TraderApi& s, const QueuedItem& q) {
  while (!s.TimeFrequency->flow().enable_reqtime(q.kw->reqfunc)) {
  }
  return send_admitted(s, q);
}

// A query the sender holds while the front is lost, in its order; a caller's query until `until`
// at most.
struct HeldQuery {
  Item item;
  std::optional<linkwell::TimePoint> until;
};

// Until when a query taken off the queue now may be held: none for one no caller waits for (the
// session's own waits for the next login).
std::optional<linkwell::TimePoint> hold_until(const Request& kw) {
  if (!kw.wait_return) return std::nullopt;
  return linkwell::deadline_after(kw.held_at_most.value_or(core::settings().query_answer_timeout));
}

// The held queries whose caller's deadline passed, or whose caller waits no more, fail unsent:
// each caller writes its own failure line.
void fail_overdue(TraderApi& s, std::deque<HeldQuery>& held) {
  const linkwell::TimePoint now = linkwell::Clock::now();
  Outcomes& out = outcomes(s);
  std::erase_if(held, [&](const HeldQuery& h) {
    if (!h.until) return false;
    const int n = queued_item(h.item)->kw->nRequestID;
    if (*h.until > now && out.waiting(n)) return false;
    s.requests_->road.drop_queued();
    s.ReqID.finish(n);
    out.post_outcome(n, false);
    return true;
  });
}

// When the sender looks at its held queries again: the next login poll, or a caller's deadline
// before it.
linkwell::TimePoint next_look(const std::deque<HeldQuery>& held) {
  linkwell::TimePoint next = linkwell::deadline_after(core::settings().login_poll);
  for (const HeldQuery& h : held)
    if (h.until) next = std::min(next, *h.until);
  return next;
}

// The next item of the queue, waiting until `until` at most (none: as long as it takes). While
// lines wait for the log's lock, the wait is cut into login polls, each trying the lock again:
// the lines are written soon after a user lets it go, and the queue is served meanwhile.
std::optional<Item> next_queued(TraderApi& s, linkwell::Chan<Item>& chan,
                                std::optional<linkwell::TimePoint> until) {
  for (;;) {
    if (s.try_flush_log()) return chan.get_until(until);
    const linkwell::TimePoint poll = linkwell::deadline_after(core::settings().login_poll);
    if (until && *until <= poll) return chan.get_until(until);
    if (std::optional<Item> got = chan.get_until(poll)) return got;
  }
}

// Called by a holder of the road once it let it go: a refused authentication or login on it
// ends the session, and the process with exit code 1.
void end_if_login_refused(TraderApi& s) {
  if (!s.requests_->login_refused.exchange(false)) return;
  s.release_session();
  end_process(1);
}

}  // namespace

void lost_front(TraderApi& s, int generation, bool reported) {
  Engine& e = *s.requests_;
  std::lock_guard lk(e.lost_front_lock);
  // A send's finding arms the hold once per loss of a connection: it never replaces the report of
  // this loss or a later one, never restarts a hold under way, and once the hold ran out the sends
  // that still find the front lost fail at once.
  if (!reported && ((e.lost_front && e.lost_front->generation >= generation) ||
                    e.hold_spent == generation))
    return;
  e.lost_front = Engine::LostFront{generation, reported, std::chrono::steady_clock::now()};
}

bool send_now(TraderApi& s, const QueuedItem& q) {
  // Only a user's query of a logged-in session: a start-up request goes the queue's way (it is
  // queued ahead of others), and nothing is sent while the sender is not there to take over.
  if (!q.kw->wait_return || q.kw->connection != 0 || s.released() || held_back(s)) return false;
  if (!s.sendreqqry || !s.sendreqqry->is_alive()) return false;
  Road& road = s.requests_->road;
  if (!road.try_take(*s.sendReqQryqueue)) return false;
  bool sent;
  {
    RoadHeld held(road);
    sent = s.TimeFrequency->flow().admit_now(q.kw->reqfunc) && send_admitted(s, q);
  }
  end_if_login_refused(s);
  return sent;
}

void whilereq(TraderApi& s) {
  // Once nothing will be sent any more, callers still waiting on a query are let go.
  ClosedOnExit closing(outcomes(s), false);
  linkwell::Chan<Item>& chan = s.sendReqQryqueue->chan();
  // The queries taken off the queue while they had to wait, in their order; they stay counted
  // as queued on the road, so no caller goes ahead of them.
  std::deque<HeldQuery> held;
  for (;;) {
    std::optional<Item> next;
    std::optional<linkwell::TimePoint> until;
    bool from_held = false;
    if (held.empty()) {
      next = next_queued(s, chan, std::nullopt);
    } else if (!held_back(s)) {
      next = std::move(held.front().item);
      until = held.front().until;
      held.pop_front();
      from_held = true;
    } else {
      fail_overdue(s, held);
      // The start-up chain of the new connection still goes meanwhile.
      next = next_queued(s, chan, next_look(held));
      if (!next) continue;
    }
    Item item = std::move(*next);
    if (is_text(item, "exception")) break;
    const QueuedItem* q = queued_item(item);
    if (!q) throw std::runtime_error("not a request item: " + item_text(item));
    if (!from_held) until = hold_until(*q->kw);
    if (!logs_in(*q->kw) && !from_held && (!held.empty() || held_back(s))) {
      held.push_back({std::move(item), until});
      continue;
    }
    Road& road = s.requests_->road;
    road.take_for_queued();
    // A caller's query held the road meanwhile, and the front may have been lost under it.
    if (!logs_in(*q->kw) && held_back(s)) {
      road.put_back_taken();
      held.push_front({std::move(item), until});
      continue;
    }
    {
      RoadHeld on_road(road);
      if (!send_query(s, *q)) {
        on_road.put_back();
        held.push_front({std::move(item), until});
      }
    }
    end_if_login_refused(s);
  }
}

}  // namespace velmora::korvane::trader
