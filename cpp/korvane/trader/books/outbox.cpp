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

using ledger::OrderedMap;

namespace nb = nanobind;

namespace {

// The user's channel under key in Notify, or an invalid object; GIL held.
nb::object notify_channel(TraderApi& api, const char* key) {
  nb::object notify = api.Notify_.get();
  if (!notify.is_valid() || notify.is_none() || !nb::bool_(notify.attr("__contains__")(key)))
    return nb::object();
  return notify[key];
}

// Puts payload on a channel object; GIL held on entry and exit. A channel of
// ours takes the native message as it is (its reader makes the Python form);
// any other object with put gets a fresh Python object.
void deliver(nb::object chan, const linkwell::NativePtr& payload) {
  linkwell::ThreadChan* native = nullptr;
  if (nb::try_cast<linkwell::ThreadChan*>(chan, native) && native) {
    nb::gil_scoped_release unlocked;
    native->put_native(payload);
    return;
  }
  chan.attr("put")(payload->to_python());
}

}  // namespace

RequestPtr new_request(bool no_back) {
  auto r = std::make_shared<Request>();
  if (no_back) mark_no_back(*r);
  return r;
}

void mark_no_back(Request& r) {
  r.no_back = true;
  set_param(r, "no_back", true);
}

RequestPtr instrument_request(const std::string& id) {
  RequestPtr r = new_request();
  set_param(*r, "InstrumentID", id);
  mark_no_back(*r);
  return r;
}

void set_param(Request& r, const std::string& key, Scalar value) {
  requests::set(r.params, key, std::move(value));
}

const std::string* text_param(const Request& r, const std::string& key) {
  const Scalar* v = requests::find(r.params, key);
  return v ? std::get_if<std::string>(v) : nullptr;
}

namespace {
thread_local int chain_connection = 0;
}  // namespace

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
  return r && r->no_back;
}

void post_note(TraderApi& api, std::optional<int> nRequestID, std::optional<bool> bIsLast,
               const std::optional<RspInfo>& pRspInfo) {
  requests::post_answer_note(*api.RoadOne, nRequestID.value_or(0), bIsLast.value_or(false),
                             pRspInfo);
}

void hand_back(TraderApi& api, std::optional<int> nRequestID, std::any result) {
  if (nRequestID) requests::outcomes(api).deliver_result(*nRequestID, std::move(result));
}

void push_event(TraderApi& api, linkwell::NativePtr payload) {
  nb::gil_scoped_acquire gil;
  nb::object chan = notify_channel(api, "rtn_queue");
  if (chan.is_valid()) deliver(std::move(chan), payload);
}

void answer_user(TraderApi& api, linkwell::NativePtr payload) {
  nb::gil_scoped_acquire gil;
  nb::object chan = notify_channel(api, "ans_queue");
  if (chan.is_valid()) deliver(std::move(chan), payload);
}

void put_on(const linkwell::PyRef& chan, linkwell::NativePtr payload) {
  nb::gil_scoped_acquire gil;
  nb::object c = chan.get();
  if (!c.is_valid() || c.is_none()) return;
  deliver(std::move(c), payload);
}

// The position cache is kept by the position computation; until it is part
// of the session, the cache stays as it is and nothing is recomputed here.
void refresh_position(TraderApi&, const std::string&) {}
void refresh_positions(TraderApi&) {}

linkwell::NativePtr position_event(TraderApi& api, const std::vector<std::string>* ids) {
  OrderedMap<ledger::PositionRecord> copy;
  {
    std::lock_guard lk(api.ledger.data_lock);
    if (api.ledger.Position.empty()) return nullptr;
    if (ids) {
      for (const std::string& id : *ids)
        if (const ledger::PositionRecord* p = api.ledger.Position.find(id)) copy.set(id, *p);
      if (copy.empty()) return nullptr;
    } else {
      copy = api.ledger.Position;
    }
  }
  return message(
      [copy = std::move(copy)] { return nb::object(event("pos", to_python(copy))); });
}

void stop_progress(TraderApi& api) { requests::progress_off(api); }

}  // namespace velmora::korvane::trader::books
