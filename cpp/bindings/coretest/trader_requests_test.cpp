// Test access to the request engine's keyed outcomes: a caller that waits for a query or an
// order the way the session's own operations do, and the answer consumer's delivery of a
// result, so that tests can drive the senders before those operations exist.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/requests/order_answer.h"
#include "korvane/sessions/requests/outcomes.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/order_sender.h"
#include "korvane/sessions/live/progress.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/trader_api.h"
#include "linkwell/py_ref.h"

namespace nb = nanobind;
using velmora::korvane::trader::TraderApi;
namespace trader = velmora::korvane::trader;
namespace requests = velmora::korvane::trader::requests;
using requests::Outcome;

namespace {

using Held = std::shared_ptr<velmora::linkwell::PyRef>;

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::Success:
      return "Success";
    case Outcome::Failure:
      return "Failure";
    case Outcome::Skipped:
      return "Skipped";
    case Outcome::TimedOut:
      return "TimedOut";
    case Outcome::Closed:
      return "Closed";
  }
  return "";
}

nb::dict query(TraderApi& s, const std::string& name, nb::handle kw,
               std::optional<double> outcome_timeout, double result_timeout) {
  auto req = requests::request_from_python(kw);
  trader::QueryResult r;
  {
    nb::gil_scoped_release unlocked;
    r = trader::query_and_wait(s, name, req, result_timeout, outcome_timeout);
  }
  requests::write_back(*req, kw);
  nb::borrow<nb::dict>(kw)["wait_return"] = true;
  nb::dict out;
  out["outcome"] = outcome_name(r.outcome);
  out["nRequestID"] = r.nRequestID;
  out["result"] = r.result ? std::any_cast<Held>(*r.result)->get() : nb::none();
  return out;
}

nb::object order(TraderApi& s, const std::string& name, nb::handle kw, double timeout) {
  auto req = requests::request_from_python(kw);
  std::optional<requests::Result> r;
  {
    nb::gil_scoped_release unlocked;
    r = trader::order_and_wait(s, name, req, timeout);
  }
  requests::write_back(*req, kw);
  nb::borrow<nb::dict>(kw)["wait_return"] = true;
  if (!r) return nb::none();
  return std::any_cast<const requests::OrderAnswer&>(*r).to_python();
}

bool deliver(TraderApi& s, int n, nb::handle obj) {
  Held held = std::make_shared<velmora::linkwell::PyRef>(nb::borrow(obj));
  nb::gil_scoped_release unlocked;
  return trader::outcomes(s).deliver_result(n, held);
}

void set_session_ids(TraderApi& s, const std::string& front, const std::string& session) {
  nb::gil_scoped_release unlocked;
  std::lock_guard lk(s.ledger.data_lock);
  s.FrontID = front;
  s.SessionID = session;
}

// The ids of a login that comes while the next insert is being registered: set, as the login
// answer sets them, once that insert is numbered. Armed for one insert; none disarms it.
std::mutex login_lock;
std::optional<std::pair<std::string, std::string>> login_ids;

void login_after_numbering(TraderApi& s, const requests::Request& kw) {
  if (kw.reqfunc != "OrderInsert") return;
  std::pair<std::string, std::string> ids;
  {
    std::lock_guard lk(login_lock);
    if (!login_ids) return;
    ids = *login_ids;
    login_ids.reset();
  }
  std::lock_guard lk(s.ledger.data_lock);
  s.FrontID = ids.first;
  s.SessionID = ids.second;
}

void arm_login_after_numbering(std::optional<std::pair<std::string, std::string>> ids) {
  std::lock_guard lk(login_lock);
  login_ids = std::move(ids);
  trader::set_after_numbering(login_ids ? &login_after_numbering : nullptr);
}

// A pause of the order sender once an insert went out, before it is booked: armed for one
// insert, it tells it stopped there and waits until resumed.
struct SenderPause {
  std::mutex m;
  std::condition_variable cv;
  bool armed = false, paused = false, resumed = false;
};
SenderPause sender_pause;

void pause_after_insert_sent(TraderApi&, const requests::Request&) {
  std::unique_lock lk(sender_pause.m);
  if (!sender_pause.armed) return;
  sender_pause.armed = false;
  sender_pause.paused = true;
  sender_pause.cv.notify_all();
  sender_pause.cv.wait(lk, [] { return sender_pause.resumed; });
}

void arm_sender_pause() {
  sender_pause.armed = true;
  sender_pause.paused = sender_pause.resumed = false;
}

void arm_pause_after_insert_sent() {
  std::lock_guard lk(sender_pause.m);
  arm_sender_pause();
  trader::set_after_insert_sent(&pause_after_insert_sent);
}

// The same pause before the sender records the insert as sent.
void arm_pause_before_insert_recorded() {
  std::lock_guard lk(sender_pause.m);
  arm_sender_pause();
  trader::set_before_insert_recorded(&pause_after_insert_sent);
}

bool wait_paused_after_insert_sent(double timeout) {
  nb::gil_scoped_release unlocked;
  std::unique_lock lk(sender_pause.m);
  return sender_pause.cv.wait_for(lk, std::chrono::duration<double>(timeout),
                                  [] { return sender_pause.paused; });
}

// Lets a paused sender go on, and disarms the pause.
void resume_after_insert_sent() {
  std::lock_guard lk(sender_pause.m);
  sender_pause.armed = false;
  sender_pause.resumed = true;
  trader::set_after_insert_sent(nullptr);
  trader::set_before_insert_recorded(nullptr);
  sender_pause.cv.notify_all();
}

// Queues a request as the start-up chain of the connection now up queues its queries; its
// number. The answers a test hands over under that number are that chain's.
int startup_request(TraderApi& s, const std::string& name) {
  nb::gil_scoped_release unlocked;
  auto r = std::make_shared<requests::Request>();
  r->no_back = true;
  r->params.set("no_back", true);
  r->connection = s.current_generation();
  s.sendreq(name, r);
  return r->nRequestID;
}

// Stand-ins for served operations that are not built yet.
using requests::OpCall;
using requests::OpResult;

// Completes its request in place, as a query that sends a CTP request does, and answers it.
OpResult complete_request(TraderApi&, OpCall& c) {
  c.request.set("reqfuncname", std::string("ReqCombActionInsert"));
  c.request.set("nRequestID", 7LL);
  c.request.erase("_signal_quote");
  return requests::reply(c.request);
}

// Answers what it was called with.
OpResult echo_arguments(TraderApi&, OpCall& c) {
  velmora::core::NamedValues out;
  for (std::size_t i = 0; i < c.args.size(); ++i) out.set("arg" + std::to_string(i), c.args[i]);
  out.set("block", c.block);
  return requests::reply(out);
}

OpResult answer_none(TraderApi&, OpCall&) { return nullptr; }
OpResult raise_value_error(TraderApi&, OpCall&) { throw nb::value_error("坏的参数"); }
OpResult raise_runtime_error(TraderApi&, OpCall&) { throw std::runtime_error("运行出错"); }

requests::OpFunction stand_in_of(const std::string& kind) {
  if (kind == "complete_request") return complete_request;
  if (kind == "echo_arguments") return echo_arguments;
  if (kind == "answer_none") return answer_none;
  if (kind == "raise_value_error") return raise_value_error;
  if (kind == "raise_runtime_error") return raise_runtime_error;
  if (kind == "absent") return nullptr;
  throw nb::value_error(("no stand-in " + kind).c_str());
}

// Puts a stand-in in place of an operation; "absent" takes it out again, giving the operation
// back its own function, or none when it has none in this version.
void stand_in(const std::string& channel, const std::string& name, const std::string& kind) {
  static std::map<std::pair<int, std::string>, requests::OpFunction> own;
  auto ch = channel == "Orders" ? requests::Channel::Orders : requests::Channel::Requests;
  const std::pair<int, std::string> key{static_cast<int>(ch), name};
  requests::OpFunction fn = stand_in_of(kind);
  if (!fn) {
    auto it = own.find(key);
    fn = it == own.end() ? nullptr : it->second;
    own.erase(key);
  }
  requests::OpFunction previous = requests::operations().replace(ch, name, fn);
  for (const char* k : {"complete_request", "echo_arguments", "answer_none", "raise_value_error",
                        "raise_runtime_error"})
    if (previous == stand_in_of(k)) return;
  if (kind != "absent") own.emplace(key, previous);
}

}  // namespace

void bind_trader_requests_test(nb::module_& m) {
  m.def("requests_query", &query, nb::arg("api"), nb::arg("name"), nb::arg("kw"),
        nb::arg("outcome_timeout").none() = nb::none(), nb::arg("result_timeout") = 1.0);
  m.def("requests_order", &order, nb::arg("api"), nb::arg("name"), nb::arg("kw"),
        nb::arg("timeout"));
  m.def("requests_deliver", &deliver);
  m.def("requests_waiting", [](TraderApi& s, int n) { return trader::outcomes(s).waiting(n); });
  m.def("requests_set_session_ids", &set_session_ids);
  m.def("requests_pause_after_insert_sent", &arm_pause_after_insert_sent);
  m.def("requests_pause_before_insert_recorded", &arm_pause_before_insert_recorded);
  // (the full records of the start-up's queries, those kept of earlier connections' in short).
  m.def("requests_startup_query_record", [](TraderApi& s) {
    std::lock_guard lk(s.startup_queries_lock);
    return std::make_pair(s.startup_query_numbers.size(), s.earlier_startup_queries.size());
  });
  m.def("requests_wait_paused_after_insert_sent", &wait_paused_after_insert_sent,
        nb::arg("timeout"));
  m.def("requests_resume_after_insert_sent", &resume_after_insert_sent);
  m.def("requests_login_after_numbering", &arm_login_after_numbering, nb::arg("ids").none());
  m.def("requests_startup_request", &startup_request, nb::arg("api"), nb::arg("name"));
  m.def("requests_progress_off", [](TraderApi& s) { trader::progress_off(s); });
  m.def("requests_stand_in", &stand_in, nb::arg("channel"), nb::arg("name"), nb::arg("kind"));
}
