// The query sender: one query of the session on the road at a time. It waits for the flow
// controller's admission, sends, and waits for the request's last answer (each answer within
// the answer time-out) before it takes the next request; the waiting caller gets its own
// outcome. A waiting caller may do the same on its own thread when the road is free (road.h).
#include "korvane/trader/session/query_sender.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/desk/answer_note.h"
#include "korvane/desk/channels.h"
#include "korvane/desk/process_exit.h"
#include "korvane/desk/road_wait.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/requests/send_line.h"
#include "korvane/trader/session/progress.h"
#include "korvane/trader/session/queued_item.h"
#include "korvane/trader/session/request_waits.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

using namespace requests;

namespace {

// The road as the query sender holds it for the request on it.
class SenderRoad final : public desk::RoadHolder {
 public:
  explicit SenderRoad(TraderApi& s) : s_(s) {}
  linkwell::ThreadChan& road() override { return *s_.RoadOne; }
  bool released() override { return s_.released(); }
  void log(const std::string& text, bool print) override { s_.log(text, print); }
  void refused_login() override {
    s_.Release();
    end_process(1);
  }
  void progress_start() override { trader::progress_start(s_); }
  void progress_step() override { trader::progress_step(s_); }

 private:
  TraderApi& s_;
};

// A start-up request of a connection that has been lost since it was queued: the chain reruns
// from the authentication on the new connection, where a login sent before it would be refused.
void drop_stale(TraderApi& s, const QueuedItem& q) {
  Request& kw = *q.kw;
  s.log(core::now_str() + " -" + std::string(q.kind.reqoper) +
        ":所属连接已断开,请求不再发送,参数:" + request_text(kw) +
        ",请求编号:" + std::to_string(kw.nRequestID) + "\n");
  s.ReqID.set_on_road(kw.nRequestID, false);
  if (kw.wait_return) outcomes(s).post_outcome(kw.nRequestID, false);
}

// Sends an admitted query and waits for its last answer; the road is held throughout.
void send_admitted(TraderApi& s, const QueuedItem& q) {
  Request& kw = *q.kw;
  Outcomes& out = outcomes(s);
  const int n = kw.nRequestID;
  SenderHold hold(s.ReqID, n);
  {
    std::lock_guard lk(s.nRequestID_req_lock);
    s.nRequestID_req = n;
  }
  s.ReqID.set_on_road(n, true);
  ctp::CThostFtdcTraderApi* api = s.api();
  int code = -1;
  bool stale;
  {
    std::lock_guard front(s.front_lock);
    stale = kw.connection != 0 && kw.connection != s.front_generation;
    // A released API sends nothing: the request fails like one without a connection.
    if (!stale && api) code = q.filled.send(*api, n);
  }
  if (stale) return drop_stale(s, q);
  std::string line = send_line(q.kind.reqoper, code, kw);
  if (code != 0) {
    if (!kw.no_log) s.log(line, true);
    s.ReqID.set_on_road(n, false);
    if (kw.wait_return) out.post_outcome(n, false);
    return;
  }
  if (!kw.no_log) s.log(line, false);

  std::optional<RspInfo> last_info;
  SenderRoad holder(s);
  const RoadRequest req{n, kw.reqfuncname, std::string(q.kind.reqoper), kw.no_log,
                        [&kw] { return request_text(kw); }};
  Waited w = wait_answers(holder, req, last_info);
  if (w == Waited::Ended) return;
  if (w == Waited::Failed) s.log(lost_answers_line(req));
  s.TimeFrequency->flow().add_reqtime(kw.reqfunc);
  s.ReqID.set_on_road(n, false);
  // The caller learns the outcome once the request is off the road and counted.
  if (kw.wait_return) out.post_outcome(n, w == Waited::Answered && !is_error(last_info));
}

void send_query(TraderApi& s, const QueuedItem& q) {
  while (!s.TimeFrequency->flow().enable_reqtime(q.kw->reqfunc)) {
  }
  send_admitted(s, q);
}

}  // namespace

bool send_now(TraderApi& s, const QueuedItem& q) {
  // Only a user's query of a logged-in session: a start-up request goes the queue's way (it is
  // queued ahead of others), and nothing is sent while the sender is not there to take over.
  if (!q.kw->wait_return || q.kw->connection != 0 || !s.is_login || s.released()) return false;
  if (!s.sendreqqry || !s.sendreqqry->is_alive()) return false;
  Road& road = s.requests_->road;
  if (!road.try_take(*s.sendReqQryqueue)) return false;
  RoadHeld held(road);
  if (!s.TimeFrequency->flow().admit_now(q.kw->reqfunc)) return false;
  send_admitted(s, q);
  return true;
}

void whilereq(TraderApi& s) {
  // Once nothing will be sent any more, callers still waiting on a query are let go.
  ClosedOnExit closing(outcomes(s), false);
  for (;;) {
    Item item = s.sendReqQryqueue->chan().get();
    if (is_text(item, "exception")) break;
    const QueuedItem* q = queued_item(item);
    if (!q) throw std::runtime_error("not a request item: " + item_text(item));
    // Off the queue: a quiet query asked for from now on may see a newer state than this one.
    if (q->quiet) q->quiet->end();
    Road& road = s.requests_->road;
    road.take_for_queued();
    RoadHeld held(road);
    send_query(s, *q);
  }
}

}  // namespace velmora::korvane::trader
