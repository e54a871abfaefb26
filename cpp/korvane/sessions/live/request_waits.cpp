#include "korvane/sessions/live/request_waits.h"

#include <utility>

#include "core/settings.h"
#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/live/own_thread.h"
#include "korvane/sessions/live/request_table.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using requests::Outcome;
using requests::Outcomes;
using requests::RequestPtr;
using requests::Result;

Outcomes& outcomes(TraderApi& session) { return session.requests_->outcomes; }

namespace {
// An operation runs on its dispatcher's thread from start to answer: the mark is that thread's.
thread_local bool cut_off_mark = false;
}  // namespace

bool cut_off(TraderApi& s, bool answered) {
  if (answered || !s.released()) return false;
  cut_off_mark = true;
  return true;
}

bool take_cut_off() { return std::exchange(cut_off_mark, false); }

QueryResult query_and_wait(TraderApi& s, const std::string& reqfuncname, const RequestPtr& kw,
                           double result_timeout, std::optional<double> outcome_timeout) {
  if (query_refused_here(s, reqfuncname, *kw)) {
    QueryResult refused;
    refused.refused_here = true;
    return refused;
  }
  kw->wait_return = true;
  requests::set(kw->params, "wait_return", true);
  // A caller with a time-out of its own leaves the query to the sender: carrying it, the caller
  // would wait as long as the answers take.
  if (outcome_timeout) {
    sendreq(s, reqfuncname, kw);
  } else {
    sendreq_waiting(s, reqfuncname, kw);
  }
  Outcomes& out = outcomes(s);
  QueryResult r;
  r.nRequestID = kw->nRequestID;
  r.outcome = out.wait_outcome(r.nRequestID, outcome_timeout);
  // The lines its sender queued for the log (its answer's among them) are in the log when its
  // caller is answered, unless another thread holds data_lock past the query's own time-out: its
  // holder then writes them as it lets go.
  s.flush_log_within(core::settings().query_answer_timeout);
  if (r.outcome == Outcome::Success) r.result = out.wait_result(r.nRequestID, result_timeout);
  out.forget(r.nRequestID);
  r.cut_off = cut_off(s, r.outcome == Outcome::Success);
  return r;
}

std::string log_withdrawn(TraderApi& s, std::string_view reqfuncname, const std::string& request) {
  const RequestKind* kind = find_request(reqfuncname);
  std::string line = requests::withdrawn_line(kind ? kind->reqoper : reqfuncname, request);
  // Queued when another thread holds data_lock: its holder writes it as it lets go.
  s.log_soon(line);
  return line;
}

std::optional<Result> order_and_wait(TraderApi& s, const std::string& reqfuncname,
                                     const RequestPtr& kw, double timeout) {
  kw->wait_return = true;
  requests::set(kw->params, "wait_return", true);
  sendreq(s, reqfuncname, kw);
  if (kw->nRequestID == 0) return std::nullopt;
  std::optional<Result> r = outcomes(s).wait_answer(kw->nRequestID, timeout);
  cut_off(s, r.has_value());
  return r;
}

}  // namespace velmora::korvane::trader
