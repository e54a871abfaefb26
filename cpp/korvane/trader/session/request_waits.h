// The wait of the one caller of a request for its own outcome (requests/outcomes.h): sent
// through sendreq, waited for on the request's own slot, the slot closed afterwards.
#pragma once

#include <optional>
#include <string>

#include "core/export.h"
#include "korvane/trader/requests/outcomes.h"
#include "korvane/trader/requests/request.h"

namespace velmora::korvane::trader {

class TraderApi;

// The registry of a session.
VELMORA_API requests::Outcomes& outcomes(TraderApi& session);

// What a waiting caller learns of its query.
struct QueryResult {
  requests::Outcome outcome = requests::Outcome::Failure;
  std::optional<requests::Result> result;  // after Success, when it came within the result time-out
  int nRequestID = 0;                      // 0: never queued
};

// The whole wait of a query's caller: sets wait_return in kw, sends it through sendreq (which
// may throw, as sendreq does), waits for the outcome (outcome_timeout none: as long as the
// sender takes) and after Success up to result_timeout for the result; the slot is closed
// afterwards. Call without the GIL.
VELMORA_API QueryResult query_and_wait(TraderApi& s, const std::string& reqfuncname,
                                       const requests::RequestPtr& kw, double result_timeout,
                                       std::optional<double> outcome_timeout = std::nullopt);

// The same for an insert or a cancel: the order sender's answer (a requests::OrderAnswer) within
// timeout seconds; none when the request was withdrawn on time-out or never queued.
VELMORA_API std::optional<requests::Result> order_and_wait(TraderApi& s,
                                                           const std::string& reqfuncname,
                                                           const requests::RequestPtr& kw,
                                                           double timeout);

}  // namespace velmora::korvane::trader
