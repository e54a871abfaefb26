#include "korvane/sessions/live/session_outbox.h"

#include <nanobind/nanobind.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/record_py.h"
#include "core/text.h"
#include "korvane/kernel/answer_forms.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/python_calls.h"
#include "korvane/kernel/subscribe_message.h"
#include "korvane/kernel/user_channel.h"
#include "korvane/sessions/requests/outcomes.h"
#include "korvane/sessions/live/detail_reload.h"
#include "korvane/sessions/live/progress.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace {

// A put on a channel the session was given (nothing when it is None). Raises what the channel
// raises, as std::runtime_error.
void put_on(const linkwell::PyRef& chan, const linkwell::NativePtr& payload) {
  nb::gil_scoped_acquire gil;
  nb::object c = chan.get();
  if (!c.is_valid() || c.is_none()) return;
  put_on_user_channel(c, payload);
}

// The answer the user's program reads: a bare True or False.
linkwell::NativePtr answer_message(bool value) {
  return message([value] { return nb::object(nb::bool_(value)); });
}

core::Value value_of(const answers::QueryValue& v) {
  return std::visit([](const auto& x) { return core::Value(x); }, v);
}

}  // namespace

SessionOutbox::SessionOutbox(TraderApi& api, int connection, int sent_on)
    : TradingOutbox(api),
      api_(api),
      connection_(connection),
      answered_on_(sent_on != 0 ? sent_on : connection) {}

void SessionOutbox::queue_request(const answers::Query& q) {
  auto r = std::make_shared<Request>();
  for (const auto& [key, value] : q.params) r->params.set(key, value_of(value));
  if (q.no_back) {
    r->no_back = true;
    r->params.set("no_back", true);
  }
  r->connection = connection_;
  api_.sendreq(q.reqfuncname, r);
}

bool SessionOutbox::sends_queries() { return true; }

bool SessionOutbox::repeat_startup_step(const std::string& step, int most) {
  if (connection_ == 0) return false;
  std::lock_guard lk(api_.front_lock);
  if (api_.startup_repeats_on != connection_) {
    api_.startup_repeats_on = connection_;
    api_.startup_repeats.clear();
  }
  int& done = api_.startup_repeats[step];
  if (done >= most) return false;
  ++done;
  return true;
}

bool SessionOutbox::load_unsettled(std::optional<int> n) {
  if (!n) return false;
  std::lock_guard lk(api_.detail_load_lock);
  return api_.detail_load.n == *n && api_.detail_load.unsettled;
}

bool SessionOutbox::takes_detail_load(answers::Answer& a, bool superseded) {
  return take_detail_reload_answer(api_, *this, a, superseded);
}

bool SessionOutbox::local_req(std::optional<int> n) { return n && trader::local_req(api_, *n); }

bool SessionOutbox::no_back(std::optional<int> n) {
  RequestPtr r = n ? api_.ReqID.find(*n) : nullptr;
  return r && r->no_back;
}

std::optional<std::string> SessionOutbox::request_text(std::optional<int> n,
                                                       const std::string& key) {
  if (!n) return std::nullopt;
  std::optional<Request> r = api_.ReqID.copy(*n);
  if (!r) return std::nullopt;
  const std::string* text = r->params.text(key);
  if (!text) return std::nullopt;
  return *text;
}

void SessionOutbox::hand_back(std::optional<int> n, std::any result) {
  if (n) outcomes(api_).deliver_result(*n, std::move(result));
}

void SessionOutbox::stop_progress() { progress_off(api_); }

template <class F>
void SessionOutbox::guarded(F&& put) {
  try {
    put();
  } catch (const std::exception& e) {
    // The user's channel failed: the worker that made the payload goes on with its work.
    log(core::now_str() + " -结果无法送达用户通道:" + e.what() + "\n", true);
  }
}

void SessionOutbox::deliver(const linkwell::NativePtr& payload, Payload kind) {
  guarded([&] { api_.delivery.ReqBack(payload, kind); });
}

void SessionOutbox::push_event(answers::Event e) {
  deliver(answer_event(std::move(e)), Payload::Event);
}

void SessionOutbox::answer_user(bool value) {
  deliver(answer_message(value), Payload::Answer);
}

void SessionOutbox::put_quote(const ledger::QuoteRecord& q) {
  guarded([&] { put_on(api_.quote_queue, record_message(q)); });
}

void SessionOutbox::subscribe(std::vector<std::string> ids) {
  auto msg = std::make_shared<SubscribeMessage>();
  msg->Subscribe = std::move(ids);
  guarded([&] { put_on(api_.Subscribequeue, std::move(msg)); });
}

bool SessionOutbox::save_positions_later() {
  // A save thread that has ended (the session being released) writes nothing more.
  if (!api_.savedata || !api_.savedata->is_alive()) return false;
  put_text(api_.save_data_queue, "positions");
  return true;
}

// The chain's connection is compared with the current one when the answer is handled, not when
// it was asked: an answer that waited (behind data_lock, say) while its connection was lost must
// not complete the next connection's start-up before that connection has logged in.
bool SessionOutbox::continues_startup() {
  if (connection_ == 0) return false;
  std::lock_guard lk(api_.front_lock);
  return connection_ == api_.front_generation && !api_.is_login;
}

// A start-up chain's query, whatever the connection is now (a given-up step's late answer too): it
// went out before that chain's detail query. A caller's belongs to no chain.
bool SessionOutbox::trades_held_by_details(std::optional<int>) { return connection_ != 0; }

bool SessionOutbox::of_lost_connection() {
  return answered_on_ != 0 && answered_on_ != api_.current_generation();
}

// The start-up's own funds query, or any other sent once the chain's has gone out: a caller's
// answer before that could log in a session whose positions and details are not loaded yet.
bool SessionOutbox::completes_startup() {
  if (answered_on_ == 0) return false;
  std::lock_guard lk(api_.front_lock);
  return answered_on_ == api_.front_generation && !api_.is_login &&
         (connection_ != 0 || api_.startup_funds_sent == answered_on_);
}

// The chain's own query (queued by a connection's chain), sent on the connection now up; a late
// answer of it still counts, since nothing else reloads that connection's order book. A caller's
// query of every order stands in for it once the start-up went on without it.
bool SessionOutbox::reloads_orders(std::optional<int> n) {
  if (answered_on_ == 0 || answered_on_ != api_.current_generation()) return false;
  if (connection_ != 0) return true;
  std::optional<Request> r = n ? api_.ReqID.copy(*n) : std::nullopt;
  return r && api_.reloads_orders(*r, answered_on_, answered_on_);
}

// superseded and startup_query_failed: startup_loads.cpp.

std::uint64_t SessionOutbox::order_returns_booked() {
  std::lock_guard lk(api_.orders_booked_lock);
  return api_.order_side_handled;
}

// Under front_lock, as a drop starts the next generation: either the drop comes after and logs the
// session out again, or the login is not taken.
bool SessionOutbox::set_logged_in() {
  std::lock_guard lk(api_.front_lock);
  if (answered_on_ == 0 || answered_on_ != api_.front_generation) return false;
  api_.is_login = true;
  return true;
}

// Decided under front_lock, as the login is: a drop either comes after the line and the wake, or
// neither comes. Nothing under that lock waits for data_lock or for the user: the line is only
// queued there, so that it comes before the line of any later drop, and is written after the lock
// (the user's console may be slow). `True` follows it once it is written, or at once while a user
// holds data_lock; a drop that came meanwhile does not take it back: it belongs to the login
// before the drop.
bool SessionOutbox::tell_startup_complete(const std::string& line) {
  {
    std::lock_guard lk(api_.front_lock);
    if (answered_on_ == 0 || answered_on_ != api_.front_generation || !api_.is_login) return false;
    api_.log_later(line);
    wake_login_waiters();
  }
  api_.try_flush_log();
  answer_user(true);
  // A line queued behind a user's hold of data_lock is written once the hold ends.
  api_.flush_log();
  return true;
}

// refresh_position and refresh_positions: outbox_positions.cpp.

void SessionOutbox::set_session_ids(const std::string& FrontID, const std::string& SessionID) {
  // The order sender reads both under data_lock.
  std::lock_guard lk(api_.ledger.data_lock);
  api_.FrontID = FrontID;
  api_.SessionID = SessionID;
  api_.ledger.logins.insert(FrontID + "_" + SessionID);
}

std::string SessionOutbox::front_session() {
  std::lock_guard lk(api_.ledger.data_lock);
  return api_.FrontID + "_" + api_.SessionID;
}

void SessionOutbox::raise_order_ref(long long at_least) {
  long long cur = api_.OrderRef.load();
  while (at_least > cur && !api_.OrderRef.compare_exchange_weak(cur, at_least)) {
  }
}

void SessionOutbox::raise_com_trade_id(long long at_least) {
  long long cur = api_.ComTradeID.load();
  while (at_least > cur && !api_.ComTradeID.compare_exchange_weak(cur, at_least)) {
  }
}

void SessionOutbox::adopt_front_limits() {
  std::optional<ctp::CThostFtdcFrontInfoField> info = api_.GetFrontInfo();
  if (!info) return;
  nb::gil_scoped_acquire gil;
  nb::object limits = api_.FTDmaxsize.get();
  limits["Session"] = std::max(info->FTDPkgFreq - 1, 1);
  limits["ReqQry"] = std::max(info->QryFreq - 1, 1);
}

market::CacheHours SessionOutbox::instrument_cache_hours() { return {}; }

}  // namespace velmora::korvane::trader
