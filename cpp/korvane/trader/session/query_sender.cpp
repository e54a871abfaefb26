// The query sender: one query of the session on the road at a time. It waits for the flow
// controller's admission, sends, and waits for the request's last answer (each answer within
// the answer time-out) before it takes the next request; the waiting caller gets its own
// outcome. A waiting caller may do the same on its own thread when the road is free (road.h).
#include "korvane/trader/session/query_sender.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/console.h"
#include "core/repr.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane/desk/answer_note.h"
#include "korvane/desk/channels.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/requests/send_line.h"
#include "korvane/trader/session/process_exit.h"
#include "korvane/trader/session/progress.h"
#include "korvane/trader/session/queued_item.h"
#include "korvane/trader/session/request_waits.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

using namespace requests;

namespace nb = nanobind;

namespace {

// A note as the sender reads it. Untied: a bare "Disconnected" (no request named), which ends
// the wait of whatever request is on the road.
struct Note {
  bool disconnected = false;
  bool untied = false;
  int nRequestID = 0;
  bool bIsLast = false;
  std::optional<RspInfo> pRspInfo;
};

std::optional<Note> python_note(nb::handle obj) {
  if (nb::isinstance<nb::str>(obj)) {
    if (nb::cast<std::string_view>(obj) != "Disconnected") return std::nullopt;
    return Note{true, true, 0, false, std::nullopt};
  }
  if (!nb::isinstance<nb::dict>(obj)) return std::nullopt;
  nb::dict d = nb::borrow<nb::dict>(obj);
  if (!d.contains("nRequestID") || !d.contains("bIsLast") || !d.contains("pRspInfo"))
    return std::nullopt;
  Note n;
  nb::handle id = d["nRequestID"];
  if (!nb::isinstance<nb::int_>(id)) return std::nullopt;
  n.nRequestID = nb::cast<int>(id);
  n.bIsLast = nb::cast<bool>(nb::bool_(d["bIsLast"]));
  nb::handle info = d["pRspInfo"];
  if (!info.is_none()) {
    if (!nb::isinstance<nb::dict>(info)) return std::nullopt;
    nb::dict i = nb::borrow<nb::dict>(info);
    // An empty info counts as no error.
    if (nb::len(i) != 0) {
      if (!i.contains("ErrorID")) return std::nullopt;
      RspInfo r;
      r.ErrorID = nb::cast<int>(i["ErrorID"]);
      if (i.contains("ErrorMsg")) r.ErrorMsg = nb::cast<std::string>(nb::str(i["ErrorMsg"]));
      n.pRspInfo = r;
    }
  }
  return n;
}

// The note behind a channel item; none for an item that is not a note.
std::optional<Note> read_note(Item& item) {
  if (item.is_native()) {
    if (auto* a = dynamic_cast<const AnswerNote*>(item.native().get())) {
      return Note{a->disconnected, false, a->nRequestID, a->bIsLast, a->pRspInfo};
    }
    if (is_text(item, "Disconnected")) return Note{true, true, 0, false, std::nullopt};
    return std::nullopt;
  }
  nb::gil_scoped_acquire gil;
  nb::object obj = std::move(item).to_python();
  try {
    return python_note(obj);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string info_text(const std::optional<RspInfo>& info) {
  return info ? core::repr(*info) : core::repr_none();
}

bool is_error(const std::optional<RspInfo>& info) { return info && info->ErrorID != 0; }

enum class Waited { Answered, Failed, Ended };

// Steps of the wait for the last answer of request n; Failed on time-out, disconnection or a
// malformed note. Sets last_info from the last answer.
Waited wait_answers(TraderApi& s, const QueuedItem& q, std::optional<RspInfo>& last_info) {
  const Request& kw = *q.kw;
  const int n = kw.nRequestID;
  for (;;) {
    // Each note starts a new answer time-out. A released API sends no more answers: the wait
    // ends at once rather than at the time-out.
    auto deadline = linkwell::deadline_after(core::settings().query_answer_timeout);
    std::optional<Item> got;
    while (!got && !s.released() && linkwell::Clock::now() < deadline) {
      auto slice = linkwell::deadline_after(core::settings().login_poll);
      got = s.RoadOne->chan().get_until(std::min(slice, deadline));
    }
    if (!got) return Waited::Failed;
    std::optional<Note> note = read_note(*got);
    if (!note) return Waited::Failed;
    if (note->disconnected) {
      // A disconnection of an earlier request that finished meanwhile is passed over.
      if (note->untied || note->nRequestID == n) return Waited::Failed;
      continue;
    }
    bool last = note->nRequestID == n && note->bIsLast;
    if (last) {
      last_info = note->pRspInfo;
      if (!kw.no_log) {
        s.log(core::now_str() + " -" + std::string(q.kind.reqoper) +
                  ":收到响应/回报,bIsLast:True,nRequestID:" + std::to_string(n) +
                  ",rspinfo:" + info_text(last_info) + ",参数:" + request_text(kw),
              false);
      }
      if (is_error(last_info) &&
          (kw.reqfuncname == "ReqAuthenticate" || kw.reqfuncname == "ReqUserLogin")) {
        s.Release();
        end_process(1);
        return Waited::Ended;  // a test's replacement of the exit returns here
      }
      if (kw.reqfuncname == "ReqUserLogin") progress_start(s);
    }
    progress_step(s);
    if (last) return Waited::Answered;
  }
}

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
  Waited w = wait_answers(s, q, last_info);
  if (w == Waited::Ended) return;
  if (w == Waited::Failed) {
    s.log(core::now_str() + " -" + std::string(q.kind.reqoper) +
          ":执行出错,数据丢失,参数:" + request_text(kw) + ",请求编号:" + std::to_string(n) + "\n");
  }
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
