// Completing, numbering, registering and queueing a request.
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "korvane/trader/requests/engine.h"
#include "korvane/trader/requests/kw_values.h"
#include "korvane/trader/requests/order_key.h"
#include "korvane/trader/requests/queued_item.h"
#include "korvane/trader/requests/request_table.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::requests {

std::shared_ptr<Engine> make_engine() { return std::make_shared<Engine>(); }

void sendreq(TraderApi& s, const std::string& reqfuncname, const RequestPtr& kw) {
  kw->reqfuncname = reqfuncname;
  const RequestKind* kind = find_request(reqfuncname);
  if (!kind) return;
  if (rate_cached(s, reqfuncname, *kw)) return;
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

  FilledRequest filled = kind->fill(s, *kw);

  // The number is taken last: a request that failed above consumed none.
  int n = ++s.nRequestID_;
  kw->nRequestID = n;
  SessionIds ids = session_ids(s);
  kw->FrontID = ids.FrontID;
  kw->SessionID = ids.SessionID;
  // The caller's slot exists before any sender can post for it.
  if (kw->wait_return) outcomes(s).expect(n, order);
  s.ReqID.add(kw);

  auto item = std::make_shared<const QueuedItem>(*kind, std::move(filled), kw);
  if (order) {
    s.sendReqQryqueue_order->put_native(std::move(item));
  } else if (kw->connection != 0) {
    // The start-up chain of a connection goes before the queries queued while the session was
    // logged out: those are refused one by one until the login, and the login must not wait
    // behind them.
    s.sendReqQryqueue->put_native_ahead(std::move(item));
  } else {
    s.sendReqQryqueue->put_native(std::move(item));
  }
}

bool local_req(TraderApi& s, int nRequestID, std::string_view req) {
  if (!s.ReqID.find(nRequestID)) return false;
  if (req != "req") return false;
  std::lock_guard lk(s.nRequestID_req_lock);
  return s.nRequestID_req && *s.nRequestID_req == nRequestID;
}

void ReqExecOrderInsert(TraderApi& s) { exec_order_record(s); }

}  // namespace velmora::korvane::trader::requests
