/*
 * Builds requests and passes them, with answer notes, results and user messages, to the request
 * engine. A ChainOf sets a connection number for its thread, and queue_request stamps it on a
 * request before sending. Position events carry copies taken under the lock, so they do not depend
 * on later changes to the cache.
 */
#include "korvane/trader/books/outbox.h"

#include <nanobind/nanobind.h>

#include <memory>
#include <mutex>
#include <utility>

#include "core/record_py.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/session/trader_api.h"
#include "korvane/trader/requests/answer_note.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/requests/kw_values.h"
#include "korvane/trader/requests/outcomes.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::trader::books {

namespace nb = nanobind;

RequestPtr new_request(bool no_back) {
  auto r = std::make_shared<Request>();
  if (no_back) mark_no_back(*r);
  return r;
}

void mark_no_back(Request& r) {
  // Both are needed: no_back() reads the flag, while the parameter travels in the request dict.
  r.no_back = true;
  set_param(r, "no_back", true);
}

RequestPtr instrument_request(const std::string& id) {
  RequestPtr r = new_request();
  set_param(*r, "InstrumentID", id);
  // Marked after InstrumentID is set, to keep no_back the last key.
  mark_no_back(*r);
  return r;
}

void set_param(Request& r, const std::string& key, Scalar value) {
  requests::set(r.params, key, std::move(value));
}

const std::string* text_param(const Request& r, const std::string& key) {
  const Scalar* v = requests::find(r.params, key);
  // Null covers both a missing key and a value that is not text.
  return v ? std::get_if<std::string>(v) : nullptr;
}

namespace {
// One value per thread, so a chain opened on one thread does not mark requests queued on another.
thread_local int chain_connection = 0;
}  // namespace

// Keeping the previous number lets scopes nest: inside 2 within 1, requests carry 2, then 1 again.
// The object must be destroyed on the thread that created it.
ChainOf::ChainOf(int connection) : previous_(chain_connection) { chain_connection = connection; }

ChainOf::~ChainOf() { chain_connection = previous_; }

void queue_request(TraderApi& api, const std::string& reqfuncname, RequestPtr kw) {
  kw->connection = chain_connection;
  api.sendreq(reqfuncname, kw);
}

RequestPtr registered(TraderApi& api, std::optional<int> n) {
  return n ? api.ReqID.find(*n) : nullptr;
}

bool local_req(TraderApi& api, std::optional<int> n) {
  return n && requests::local_req(api, *n);
}

bool no_back(TraderApi& api, std::optional<int> n) {
  RequestPtr r = registered(api, n);
  // A missing or unregistered id gives false, so the result is then handed back as usual.
  return r && r->no_back;
}

void post_note(TraderApi& api, std::optional<int> nRequestID, std::optional<bool> bIsLast,
               const std::optional<RspInfo>& pRspInfo) {
  // An absent id is posted as 0 and an absent last flag as false, so a note goes out for every
  // call.
  requests::post_answer_note(*api.RoadOne, nRequestID.value_or(0), bIsLast.value_or(false),
                             pRspInfo);
}

void hand_back(TraderApi& api, std::optional<int> nRequestID, std::any result) {
  if (nRequestID) requests::outcomes(api).deliver_result(*nRequestID, std::move(result));
}

void push_event(TraderApi& api, linkwell::NativePtr payload) {
  requests::ReqBack(api, payload, requests::Route::Event);
}

void answer_user(TraderApi& api, linkwell::NativePtr payload) {
  requests::ReqBack(api, payload, requests::Route::Answer);
}

void put_on(const linkwell::PyRef& chan, linkwell::NativePtr payload) {
  // The GIL comes first, because the channel is handled as a Python object from here on.
  nb::gil_scoped_acquire gil;
  nb::object c = chan.get();
  if (!c.is_valid() || c.is_none()) return;
  requests::put_on_user_channel(c, payload);
}

// The position cache is kept by the position computation; until it is part
// of the session, the cache stays as it is and nothing is recomputed here.
void refresh_position(TraderApi&, const std::string&) {}
void refresh_positions(TraderApi&) {}

linkwell::NativePtr position_event(TraderApi& api, const std::vector<std::string>* ids) {
  OrderedMap<FieldMap> copy;
  {
    std::lock_guard lk(api.data_lock);
    if (api.Position.empty()) return nullptr;
    if (ids) {
      for (const std::string& id : *ids)
        if (const FieldMap* p = api.Position.find(id)) copy.set(id, *p);
      if (copy.empty()) return nullptr;
    } else {
      copy = api.Position;
    }
  }
  return message(
      [copy = std::move(copy)] { return nb::object(event("pos", trader::to_python(copy))); });
}

void stop_progress(TraderApi& api) { requests::progress_off(api); }

}  // namespace velmora::korvane::trader::books
