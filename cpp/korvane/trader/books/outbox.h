// What the start-up loading hands to the rest of the session: requests for
// the query sender, answer notes, results for a waiting caller, events and
// answers for the user, position refreshes. One place, so that the loading
// itself does not depend on how the request engine and the position cache
// carry these.
#pragma once

#include <any>
#include <optional>
#include <string>

#include "ctp/records/session.h"
#include "korvane/trader/session/request.h"
#include "linkwell/chan_item.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::korvane::trader::books {

using RspInfo = ctp::CThostFtdcRspInfoField;

// A new request dict; with no_back the answer's result is kept from callers.
RequestPtr new_request(bool no_back = false);
// Sets no_back, as the last key of the request dict.
void mark_no_back(Request& r);
// {"InstrumentID": id, "no_back": True}
RequestPtr instrument_request(const std::string& id);
void set_param(Request& r, const std::string& key, Scalar value);
// The text of a request parameter, or nullptr.
const std::string* text_param(const Request& r, const std::string& key);

// Registers and queues a request (sendreq).
void queue_request(TraderApi& api, const std::string& reqfuncname, RequestPtr kw);

// While alive, the requests queued on this thread continue the start-up chain
// of front connection `connection` (0: of none), so that they are not sent
// once that connection is lost. The answer consumer opens one around each
// handler, for the connection of the answered request.
class ChainOf {
 public:
  explicit ChainOf(int connection);
  ~ChainOf();
  ChainOf(const ChainOf&) = delete;
  ChainOf& operator=(const ChainOf&) = delete;

 private:
  int previous_;
};

// The request registered under n, or null.
RequestPtr registered(TraderApi& api, std::optional<int> n);
// True when n is registered and is the query the sender has on the road.
bool local_req(TraderApi& api, std::optional<int> n);
// True when the request under n asks that no result be handed back.
bool no_back(TraderApi& api, std::optional<int> n);

// The answer note for the query sender: one per answer.
void post_note(TraderApi& api, std::optional<int> nRequestID, std::optional<bool> bIsLast,
               const std::optional<RspInfo>& pRspInfo);

// A result for the caller that waits for request n: the record as the books
// keep it (dropped when nobody waits).
void hand_back(TraderApi& api, std::optional<int> nRequestID, std::any result);

// An event for the user's "rtn_queue" (nothing when Notify has none).
void push_event(TraderApi& api, linkwell::NativePtr payload);
// An answer for the user's "ans_queue" (nothing when Notify has none).
void answer_user(TraderApi& api, linkwell::NativePtr payload);
// A put on a channel the session was given (nothing when it is None).
void put_on(const linkwell::PyRef& chan, linkwell::NativePtr payload);

// The position cache: recompute one id (or every held instrument) without
// waiting for any query answer, since answers are applied on this thread.
void refresh_position(TraderApi& api, const std::string& id);
void refresh_positions(TraderApi& api);
// Fresh copies of position records for a pos event: the whole cache, or the
// given ids that it holds. Null when there is nothing to push.
linkwell::NativePtr position_event(TraderApi& api, const std::vector<std::string>* ids = nullptr);

// Start-up finished: the sender stops drawing its progress line.
void stop_progress(TraderApi& api);

}  // namespace velmora::korvane::trader::books
