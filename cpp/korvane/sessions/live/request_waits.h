// The wait of the one caller of a request for its own outcome (requests/outcomes.h): sent
// through sendreq, waited for on the request's own slot, the slot closed afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/export.h"
#include "korvane/kernel/lock_wait.h"
#include "korvane/sessions/requests/outcomes.h"
#include "korvane/sessions/requests/request.h"
#include "korvane/sessions/requests/send_line.h"

namespace velmora::korvane::trader {

class TraderApi;

// The registry of a session.
VELMORA_API requests::Outcomes& outcomes(TraderApi& session);

// What a waiting caller learns of its query.
struct QueryResult {
  requests::Outcome outcome = requests::Outcome::Failure;
  std::optional<requests::Result> result;  // after Success, when it came within the result time-out
  int nRequestID = 0;                      // 0: never queued
  bool cut_off = false;                    // the session's Release ended it (see cut_off below)
  // Never sent: made on a thread its answer needs (own_thread.h), and refused so in the log.
  bool refused_here = false;
};

// A request whose wait ended without its answer because the session was released: true, and the
// calling thread's current operation is marked cut off. Its caller writes no failure line of its
// own; the dispatcher answers the user that the session was released (take_cut_off).
VELMORA_API bool cut_off(TraderApi& s, bool answered);
// Whether a wait of the calling thread was cut off since the last call; clears the mark.
VELMORA_API bool take_cut_off();
// What the user of a request that the session's Release cut off is told.
inline constexpr const char* kCutOffText = "交易接口已释放,请求未完成";

// The whole wait of a query's caller: sets wait_return in kw, sends it through sendreq (which
// may throw, as sendreq does), waits for the outcome (outcome_timeout none: as long as the
// sender takes) and after Success up to result_timeout for the result; the slot is closed
// afterwards. A query made on a thread its answer needs is refused at once (refused_here). Call
// without the GIL.
VELMORA_API QueryResult query_and_wait(TraderApi& s, const std::string& reqfuncname,
                                       const requests::RequestPtr& kw, double result_timeout,
                                       std::optional<double> outcome_timeout = std::nullopt);

// The same for an insert or a cancel: the order sender's answer (a requests::OrderAnswer) within
// timeout seconds, or whenever it comes once the sender took the request up to send it; none when
// the request was withdrawn (on time-out, or at the session's release), not sent because of the
// release, or never queued.
VELMORA_API std::optional<requests::Result> order_and_wait(TraderApi& s,
                                                           const std::string& reqfuncname,
                                                           const requests::RequestPtr& kw,
                                                           double timeout);

// Logs the line of a request given up unsent (requests::withdrawn_line), printed too, without
// waiting for data_lock (TraderApi::log_soon); the line.
VELMORA_API std::string log_withdrawn(TraderApi& s, std::string_view reqfuncname,
                                      const std::string& request);

// Runs call, a caller's request with a time-out of its own (`seconds`), with its thread's waits
// for data_lock bounded by it (kernel::within_lock_bound): when one gives up, the request was
// neither sent nor queued. Its line says so (" -<request>:等待超时已撤回,未发送,参数:{...}",
// log_withdrawn), and failed(that line) answers; shown() writes the request out for the line.
template <class Shown, class Call, class Failed>
auto within_time_out(TraderApi& s, double seconds, std::string_view reqfuncname, Shown&& shown,
                     Call&& call, Failed&& failed) {
  return kernel::within_lock_bound(seconds, std::forward<Call>(call),
                                   [&] { return failed(log_withdrawn(s, reqfuncname, shown())); });
}

}  // namespace velmora::korvane::trader
