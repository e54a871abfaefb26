// Completing, numbering, registering and queueing a request.
#include "korvane/sessions/live/sendreq.h"

#include <atomic>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <utility>

#include "core/repr.h"
#include "core/settings.h"
#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/requests/send_line.h"
#include "korvane/sessions/live/live_query_sender.h"
#include "korvane/sessions/live/queued_item.h"
#include "korvane/sessions/live/request_table.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/session_ids.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using namespace requests;

namespace {

#ifdef VELMORA_TEST_HOOKS
std::atomic<AfterNumbering> after_numbering_hook{nullptr};
#endif

// Completes, numbers and registers kw; the item for its sender, none when nothing is to be sent.
// Keyed by the session's ids as they are now, or by `under` (then no data_lock is taken).
std::shared_ptr<const QueuedItem> registered(TraderApi& s, const std::string& reqfuncname,
                                             const RequestPtr& kw,
                                             std::shared_ptr<QuietClaim> quiet = nullptr,
                                             const std::optional<SessionIds>& under = {}) {
  kw->reqfuncname = reqfuncname;
  const RequestKind* kind = find_request(reqfuncname);
  if (!kind) return nullptr;
  if (rate_cached(s, reqfuncname, *kw)) return nullptr;
  if (reqfuncname == "ReqOrderInsert") erase(kw->params, "_signal_quote");

  // The class keys, in one update: every value is read before any is set.
  bool order = kind->reqfunc != "ReqQry";
  std::string product, exchange;
  if (order) {
    product = as_text(required(kw->params, "InstrumentID"), "InstrumentID");
    exchange = as_text(required(kw->params, "ExchangeID"), "ExchangeID");
  }
  kw->reqfunc = std::string(kind->reqfunc);
  kw->product = product;
  if (order) set(kw->params, "exchange", exchange);

  // One read of the session's ids names the request: an insert's order_id and its FrontID and
  // SessionID, so that a login between two reads cannot leave a key that names another session
  // than the ids the sender compares with the current ones.
  const SessionIds ids = under ? *under : session_ids(s);
  FilledRequest filled = kind->fill(s, *kw, ids);

  // The number is taken last: a request that failed above consumed none.
  int n = ++s.nRequestID_;
  kw->nRequestID = n;
#ifdef VELMORA_TEST_HOOKS
  if (auto hook = after_numbering_hook.load()) hook(s, *kw);
#endif
  kw->FrontID = ids.FrontID;
  kw->SessionID = ids.SessionID;
  // The caller's slot exists before any sender can post for it.
  if (kw->wait_return) outcomes(s).expect(n, order);
  s.ReqID.add(kw);
  // A start-up query replaces the earlier one of its step: only its answer loads the book.
  s.note_startup_query(*kw);

  return std::make_shared<const QueuedItem>(*kind, std::move(filled), kw, std::move(quiet));
}

// The session's own query that no caller waits for and that logs nothing.
bool is_quiet(const Request& kw) {
  return kw.no_back && kw.no_log && !kw.wait_return && kw.connection == 0;
}

bool is_order(const QueuedItem& q) { return q.kw->reqfunc != "ReqQry"; }

void queue(TraderApi& s, std::shared_ptr<const QueuedItem> item) {
  if (is_order(*item)) {
    s.sendReqQryqueue_order->put_native(std::move(item));
    return;
  }
  // The start-up chain of a connection goes before the queries queued while the session was
  // logged out: those are refused one by one until the login, and the login must not wait
  // behind them.
  bool ahead = item->kw->connection != 0;
  s.requests_->road.put(*s.sendReqQryqueue, std::move(item), ahead);
}

}  // namespace

void sendreq(TraderApi& s, const std::string& reqfuncname, const RequestPtr& kw) {
  std::shared_ptr<QuietClaim> quiet;
  if (is_quiet(*kw)) {
    // An identical one still queued answers for this one too.
    quiet = s.requests_->quiet.claim(reqfuncname + core::repr_value(kw->params));
    if (!quiet) return;
  }
  if (auto item = registered(s, reqfuncname, kw, std::move(quiet))) queue(s, std::move(item));
}

void user_sendreq(TraderApi& s, const std::string& reqfuncname, const RequestPtr& kw) {
  const RequestKind* kind = find_request(reqfuncname);
  const bool order = kind && kind->reqfunc != "ReqQry";
  const core::Settings& t = core::settings();
  within_time_out(
      s, order ? t.order_answer_timeout : t.query_answer_timeout, reqfuncname,
      [&kw] { return request_text(*kw); }, [&] { sendreq(s, reqfuncname, kw); },
      [](const std::string&) {});
}

void resend(TraderApi& s, const Request& kw) {
  auto again = std::make_shared<Request>();
  again->params = kw.params;
  again->no_back = kw.no_back;
  again->no_log = kw.no_log;
  again->connection = kw.connection;
  again->answer_within = kw.answer_within;
  const SessionIds ids{kw.FrontID, kw.SessionID};
  if (auto item = registered(s, kw.reqfuncname, again, nullptr, ids)) queue(s, std::move(item));
}

void sendreq_waiting(TraderApi& s, const std::string& reqfuncname, const RequestPtr& kw) {
  auto item = registered(s, reqfuncname, kw);
  if (!item) return;
  if (!is_order(*item) && send_now(s, *item)) return;
  queue(s, std::move(item));
}

bool local_req(TraderApi& s, int nRequestID, std::string_view req) {
  if (!s.ReqID.find(nRequestID)) return false;
  if (req != "req") return false;
  std::lock_guard lk(s.nRequestID_req_lock);
  return s.nRequestID_req && *s.nRequestID_req == nRequestID;
}

#ifdef VELMORA_TEST_HOOKS
void set_after_numbering(AfterNumbering hook) { after_numbering_hook.store(hook); }
#endif

void ReqExecOrderInsert(TraderApi& s) { exec_order_record(s); }

void TraderApi::sendreq(const std::string& reqfuncname, const RequestPtr& kw) {
  trader::sendreq(*this, reqfuncname, kw);
}

}  // namespace velmora::korvane::trader
