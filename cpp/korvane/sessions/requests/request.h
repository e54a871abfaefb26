// The request dict of one numbered CTP request, and the registry the session keeps every request
// in under its number (`_ReqID`); the request engine fills in the senders' side.
#pragma once

#include <nanobind/nanobind.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/export.h"
#include "core/named_values.h"
#include "core/settings.h"

namespace velmora::korvane::trader::requests {

// The keys the request engine keeps in its own members; the caller's other keys are params.
inline constexpr const char* kRequestHeadKeys[] = {
    "reqfuncname", "reqfunc", "product", "nRequestID", "FrontID", "SessionID", "on_road"};

struct Request {
  std::string reqfuncname;  // the CTP request's name, e.g. "ReqAuthenticate"
  std::string reqfunc;      // the request class: "ReqQry", "OrderInsert", ...
  std::optional<std::string> product;
  int nRequestID = 0;
  std::string FrontID;
  std::string SessionID;
  core::NamedValues params;     // the caller's own parameters, and the keys sendreq adds
  std::optional<bool> on_road;  // written by the query sender only
  bool wait_return = false;
  bool no_back = false;
  bool no_log = false;
  // The front connection whose start-up chain queued the request (its
  // generation, the session's front_generation); 0 for every other request. It
  // is not part of the request dict.
  int connection = 0;
  // The generation of the connection the request was sent on, set at its send under front_lock;
  // 0 until it is sent. Its answers are that connection's, whoever asked: an answer of a
  // connection lost since changes nothing of the session's start-up. Not part of the request
  // dict.
  int sent_on = 0;
  // A waiting caller's query that the query sender holds while the front is lost fails unsent
  // after this many seconds held (none: the answer time-out); the caller's own deadline, where it
  // has one. Not part of the request dict.
  std::optional<double> held_at_most;
  // Each answer of the query awaited on the road this many seconds at most (none: the answer
  // time-out). Not part of the request dict.
  std::optional<double> answer_within;
  // The keys of the caller's own dict, in its order, the engine's keys among them; empty for a
  // request the session made itself.
  std::vector<std::string> caller_keys;

  // The request dict: reqfuncname, reqfunc, product (when set), the parameters, nRequestID,
  // FrontID, SessionID and on_road (when set). Its dict, repr and JSON forms are those of
  // these named values (the log lines write it with them). No GIL needed.
  VELMORA_API core::NamedValues dict() const;
  // The same entries as the caller's dict shows them, the request being that dict completed in
  // place: the caller's keys where the caller had them, then the keys added before the engine
  // took the request, then the engine's own.
  VELMORA_API core::NamedValues caller_dict() const;
  VELMORA_API nanobind::dict to_python() const;  // GIL held
};
using RequestPtr = std::shared_ptr<Request>;

// `_ReqID`: the requests by number: every one its sender has not finished with, and of the
// others the latest settings().requests_kept. A request holds all its parameters, and the session
// makes some of its own for every order: kept for good they would grow without end. Its own
// mutex, since the connect callback numbers requests while workers read marks.
class RequestRegistry {
 public:
  // Registers r, pending until finish().
  void add(const RequestPtr& r) {
    std::lock_guard lk(m_);
    by_id_[r->nRequestID] = r;
  }
  // Its sender is done with request n (answered, refused, sent or dropped): it is kept while it
  // is among the latest finished ones, for the answers and refusals that may still name it.
  void finish(int n) {
    std::lock_guard lk(m_);
    if (!by_id_.contains(n)) return;
    finished_.insert(n);
    // The oldest finished ones go first; a pending one stays, however old.
    const std::size_t keep = static_cast<std::size_t>(std::max(core::settings().requests_kept, 0));
    while (finished_.size() > keep) {
      by_id_.erase(*finished_.begin());
      finished_.erase(finished_.begin());
    }
  }
  RequestPtr find(int n) const {
    std::lock_guard lk(m_);
    auto it = by_id_.find(n);
    return it == by_id_.end() ? nullptr : it->second;
  }
  // A copy of request n, taken under the lock: the query sender marks it while
  // others read it.
  std::optional<Request> copy(int n) const {
    std::lock_guard lk(m_);
    auto it = by_id_.find(n);
    if (it == by_id_.end()) return std::nullopt;
    return *it->second;
  }
  bool on_road(int n) const {
    std::lock_guard lk(m_);
    auto it = by_id_.find(n);
    return it != by_id_.end() && it->second->on_road.value_or(false);
  }
  void set_on_road(int n, bool v) {
    std::lock_guard lk(m_);
    if (auto it = by_id_.find(n); it != by_id_.end()) it->second->on_road = v;
  }
  // The connection request n was sent on (0: not sent, or not registered).
  int sent_on(int n) const {
    std::lock_guard lk(m_);
    auto it = by_id_.find(n);
    return it == by_id_.end() ? 0 : it->second->sent_on;
  }
  void set_sent_on(int n, int generation) {
    std::lock_guard lk(m_);
    if (auto it = by_id_.find(n); it != by_id_.end()) it->second->sent_on = generation;
  }
  // Changes a registered request under the registry's lock, so that readers of
  // the registry never see it half rewritten.
  template <class F>
  void update(Request& r, F&& change) {
    std::lock_guard lk(m_);
    change(r);
  }
  // Copies of every request, by number.
  std::vector<Request> snapshot() const {
    std::lock_guard lk(m_);
    std::vector<Request> out;
    for (const auto& [n, r] : by_id_) out.push_back(*r);
    return out;
  }

 private:
  mutable std::mutex m_;
  std::map<int, RequestPtr> by_id_;
  // The numbers of the registered requests their senders are done with.
  std::set<int> finished_;
};

// A sender's hold on request n: the registry learns that the sender is done with it when the
// hold ends, whichever way the sending ended.
class SenderHold {
 public:
  SenderHold(RequestRegistry& registry, int n) : registry_(registry), n_(n) {}
  ~SenderHold() { registry_.finish(n_); }
  SenderHold(const SenderHold&) = delete;
  SenderHold& operator=(const SenderHold&) = delete;

 private:
  RequestRegistry& registry_;
  int n_;
};

}  // namespace velmora::korvane::trader::requests
