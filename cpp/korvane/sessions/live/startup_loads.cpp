// The start-up's loads, one rule for every book: only the connection's latest query of a step
// loads and dates its book, a caller's query of the whole book counted in as it goes out; a step's
// query that fails is sent once more, and when that one fails too the step is given up, or the
// start-up stalls, and the user is told which.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/repr.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/sessions/live/request_table.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

// A step by its name and parameters; a query of a whole book by its name alone, so that the
// start-up's ({"no_back": True}) and a caller's ({}) take their turns in one order.
std::string step_key(const Request& r) {
  if (asks_whole_book(r)) return r.reqfuncname;
  return r.reqfuncname + core::repr_value(r.params);
}

using Earlier = TraderApi::EarlierStartupQuery;

// The earlier connections' query numbered n, if any. Under startup_queries_lock.
template <class Queries>
auto* earlier_query(Queries& earlier, int n) {
  auto it = std::lower_bound(earlier.begin(), earlier.end(), n,
                             [](const Earlier& q, int m) { return q.n < m; });
  return it != earlier.end() && it->n == n ? &*it : nullptr;
}

// Callers' queries given up on are kept as many as _ReqID keeps finished requests.
void keep_latest(std::deque<std::pair<int, TraderApi::StartupQuery>>& let_go) {
  const auto kept = static_cast<std::size_t>(std::max(core::settings().requests_kept, 0));
  while (let_go.size() > kept) let_go.pop_front();
}

// The position books load in their order, the combination details first: a combination-detail
// query sent again is followed by the detail query again, whose earlier one it replaces.
constexpr const char* kCombinations = "ReqQryInvestorPositionCombineDetail";
constexpr const char* kDetails = "ReqQryInvestorPositionDetail";

}  // namespace

void TraderApi::note_startup_query(const Request& r) {
  if (r.connection == 0) return;
  std::lock_guard lk(startup_queries_lock);
  if (r.connection < startup_queries_on) return;
  if (r.connection > startup_queries_on) {
    startup_queries_on = r.connection;
    // Numbered in the order they were noted, or nearly: two threads may note out of turn.
    const auto older = earlier_startup_queries.size();
    for (auto& [n, q] : startup_query_numbers) {
      // A caller's, lost with its connection, is let go as one given up on.
      if (q.connection == 0) {
        let_go_startup_queries.emplace_back(n, std::move(q));
        continue;
      }
      earlier_startup_queries.push_back(
          {n, q.connection, q.sent_on, answers::startup_load(q.reqfuncname)});
    }
    keep_latest(let_go_startup_queries);
    std::inplace_merge(earlier_startup_queries.begin(), earlier_startup_queries.begin() + older,
                       earlier_startup_queries.end(),
                       [](const Earlier& a, const Earlier& b) { return a.n < b.n; });
    startup_query_numbers.clear();
    startup_queries.clear();
    startup_unanswered.clear();
    startup_unanswered_held = false;
    startup_loading.clear();
    startup_loaded.clear();
    startup_given_up.clear();
  }
  startup_queries[step_key(r)] = r.nRequestID;
  if (answers::startup_load(r.reqfuncname))
    startup_query_numbers[r.nRequestID] = {r.connection, 0, r.reqfuncname, step_key(r)};
}

std::optional<TraderApi::StartupQuery> TraderApi::startup_query(int n) const {
  std::lock_guard lk(startup_queries_lock);
  auto it = startup_query_numbers.find(n);
  if (it != startup_query_numbers.end()) return it->second;
  for (const auto& [m, q] : let_go_startup_queries)
    if (m == n) return q;
  const Earlier* q = earlier_query(earlier_startup_queries, n);
  if (!q) return std::nullopt;
  return StartupQuery{q->connection, q->sent_on, std::string(q->step->reqfuncname), {}};
}

std::optional<int> TraderApi::note_startup_send(const Request& kw, int generation) {
  std::lock_guard lk(startup_queries_lock);
  if (auto it = startup_query_numbers.find(kw.nRequestID); it != startup_query_numbers.end()) {
    it->second.sent_on = generation;
    it->second.sent_seq = route_seq.load();
    return std::nullopt;
  }
  if (Earlier* q = earlier_query(earlier_startup_queries, kw.nRequestID)) {
    q->sent_on = generation;
    return std::nullopt;
  }
  // A caller's load of a whole book comes after every query of its step sent before it, whoever
  // asked those: an answer of theirs still coming is older than its own. Only the connection's
  // queries count, and only once its chain is recorded (a caller's query goes out after the
  // login).
  if (kw.connection != 0 || generation != startup_queries_on || !asks_whole_book(kw))
    return std::nullopt;
  const std::string key = step_key(kw);
  int& latest = startup_queries[key];
  const int before = latest;
  latest = kw.nRequestID;
  startup_query_numbers[kw.nRequestID] = {0, generation, kw.reqfuncname, key, route_seq.load()};
  return before;
}

void TraderApi::unsent_book_load(const Request& kw, int before) {
  std::lock_guard lk(startup_queries_lock);
  auto it = startup_query_numbers.find(kw.nRequestID);
  if (it == startup_query_numbers.end()) return;
  auto latest = startup_queries.find(it->second.key);
  if (latest != startup_queries.end() && latest->second == kw.nRequestID) {
    if (before != 0) latest->second = before;
    else startup_queries.erase(latest);
  }
  startup_query_numbers.erase(it);
}

void TraderApi::let_go_callers_query(int n, bool answer_may_come) {
  std::erase_if(let_go_startup_queries, [n](const auto& q) { return q.first == n; });
  auto it = startup_query_numbers.find(n);
  if (it == startup_query_numbers.end() || it->second.connection != 0) return;
  if (answer_may_come) {
    let_go_startup_queries.emplace_back(n, std::move(it->second));
    keep_latest(let_go_startup_queries);
  }
  startup_query_numbers.erase(it);
}

bool TraderApi::latest_startup_number(const StartupQuery& q, int n) const {
  std::lock_guard lk(startup_queries_lock);
  if (q.on() != startup_queries_on) return false;
  auto it = startup_queries.find(q.key);
  return it == startup_queries.end() || it->second == n;
}

void TraderApi::note_unanswered_startup_query(const Request& r, std::uint64_t sent) {
  std::lock_guard lk(startup_queries_lock);
  if (r.connection != startup_queries_on) return;
  startup_unanswered[r.nRequestID] = {step_key(r), sent, false};
  startup_unanswered_held = true;
}

bool TraderApi::stall_startup_step(const Request& r) {
  std::lock_guard lk(startup_queries_lock);
  if (r.connection != startup_queries_on) return false;
  const std::string step = step_key(r);
  bool waits = false;
  for (auto& [n, q] : startup_unanswered) {
    if (q.step != step) continue;
    q.stalled = true;
    waits = true;
  }
  return waits;
}

// On the callback thread, before the answer is queued: the answer loop then takes it as the
// step's latest query's, and the detail load is dated from its own send.
void TraderApi::adopt_stalled_answer(int n, int generation, bool refused) {
  std::lock_guard lk(startup_queries_lock);
  if (startup_queries_on != generation) return;
  std::string step;
  if (auto it = startup_unanswered.find(n); it != startup_unanswered.end()) {
    // An answer before the stall, or a refusal, leaves none of this query to wait for.
    if (!it->second.stalled || refused) {
      startup_unanswered.erase(it);
      startup_unanswered_held = !startup_unanswered.empty();
      return;
    }
    step = it->second.step;
    startup_queries[step] = n;
    if (step.starts_with(kDetails)) {
      details_sent.seq = it->second.sent;
      details_sent.n = n;
    }
  } else {
    if (refused) return;
    auto latest = std::find_if(startup_queries.begin(), startup_queries.end(),
                               [n](const auto& q) { return q.second == n; });
    if (latest == startup_queries.end()) return;
    step = latest->first;
  }
  std::erase_if(startup_unanswered, [&](const auto& q) { return q.second.step == step; });
  startup_unanswered_held = !startup_unanswered.empty();
}

bool TraderApi::latest_startup_query(const Request& r) const {
  if (r.connection == 0) return true;
  std::lock_guard lk(startup_queries_lock);
  if (r.connection != startup_queries_on) return false;
  auto it = startup_queries.find(step_key(r));
  return it == startup_queries.end() || it->second == r.nRequestID;
}

// A caller's load replaces only records of a load cut short: a whole load in the book keeps each
// record in its place, as any answer does.
bool SessionOutbox::replaces_partial_load(std::optional<int> n) {
  if (!n) return false;
  std::optional<TraderApi::StartupQuery> q = api_.startup_query(*n);
  if (!q) return false;
  std::lock_guard lk(api_.startup_queries_lock);
  if (q->on() != api_.startup_queries_on) return false;
  int& loading = api_.startup_loading[q->key];
  if (loading == *n) return false;
  const bool earlier =
      loading != 0 && (q->connection != 0 || api_.startup_loaded[q->key] != loading);
  loading = *n;
  return earlier;
}

void SessionOutbox::startup_answer_loaded(std::optional<int> n) {
  if (!n) return;
  std::optional<TraderApi::StartupQuery> q = api_.startup_query(*n);
  if (!q) return;
  std::string reqfuncname;
  std::vector<std::string> set_aside;
  {
    std::lock_guard lk(api_.startup_queries_lock);
    if (q->on() == api_.startup_queries_on) api_.startup_loaded[q->key] = *n;
    auto it = api_.startup_given_up.find(*n);
    if (it == api_.startup_given_up.end()) return;
    reqfuncname = std::move(it->second.reqfuncname);
    set_aside = std::move(it->second.set_aside);
    api_.startup_given_up.erase(it);
  }
  if (of_lost_connection()) return;
  // Named as the line that gave it up names it.
  const RequestKind* kind = find_request(reqfuncname);
  const answers::StartupLoad* step = answers::startup_load(reqfuncname);
  if (set_aside.empty()) {
    api_.log_soon(step->loaded_after_all(std::string(kind->reqoper), *n), true);
    return;
  }
  // The rows set aside are asked again, each instrument's as a fill asks them.
  std::vector<int> asked;
  for (const std::string& id : set_aside) {
    auto r = std::make_shared<Request>();
    r->params.set("InstrumentID", id);
    r->params.set("no_back", true);
    r->no_back = true;
    api_.sendreq(reqfuncname, r);
    asked.push_back(r->nRequestID);
  }
  api_.log_soon(step->rows_older_than_fills(std::string(kind->reqoper), set_aside, asked, *n),
                true);
}

void SessionOutbox::startup_answer_ended(std::optional<int> n) {
  if (!n) return;
  // No answer of a caller's query comes after its last: its record has served (a caller that
  // loads a book every second must not grow it for good).
  std::lock_guard lk(api_.startup_queries_lock);
  api_.let_go_callers_query(*n, false);
}

// Once the start-up went on without them, the position books are moved by each fill (its
// instrument's positions asked again, its lots booked into the combinations) and each action on
// a combination: a given-up step's answer taken by the exchange before them would set back what
// they moved. The combination details, whose legs hang together, are set aside whole, and the
// session loads them again with the details, as its rounds once logged in do.
bool SessionOutbox::older_than_fills(std::optional<int> n, bool last) {
  if (!n) return false;
  std::optional<std::uint64_t> undecided;
  {
    std::lock_guard lk(api_.startup_queries_lock);
    auto it = api_.startup_given_up.find(*n);
    if (it == api_.startup_given_up.end()) return false;
    TraderApi::GivenUp& g = it->second;
    if (!g.older) {
      const answers::StartupLoad* step = answers::startup_load(g.reqfuncname);
      auto q = api_.startup_query_numbers.find(*n);
      if (!step || !step->moved_by_fills || step->by_rows()) g.older = false;
      else undecided = q == api_.startup_query_numbers.end() ? 0 : q->second.sent_seq;
    }
  }
  // Judged without startup_queries_lock: the legs of the combinations are read under data_lock.
  const bool moved =
      undecided && api_.book_moves.combinations_moved_since(api_.ledger, *undecided);
  std::string reqfuncname;
  {
    std::lock_guard lk(api_.startup_queries_lock);
    auto it = api_.startup_given_up.find(*n);
    if (it == api_.startup_given_up.end()) return false;
    TraderApi::GivenUp& g = it->second;
    if (undecided) g.older = moved;
    if (!g.older.value_or(false)) return false;
    if (!last) return true;
    reqfuncname = g.reqfuncname;
    api_.startup_given_up.erase(it);
  }
  if (of_lost_connection()) return true;
  const RequestKind* kind = find_request(reqfuncname);
  api_.log_soon(answers::startup_load(reqfuncname)
                    ->older_than_fills(std::string(kind->reqoper), "组合持仓明细和持仓明细", *n),
                true);
  ask_detail_reload(api_);
  return true;
}

bool SessionOutbox::row_older_than_fills(std::optional<int> n,
                                         const std::string& InstrumentID) {
  if (!n) return false;
  std::lock_guard lk(api_.startup_queries_lock);
  auto it = api_.startup_given_up.find(*n);
  if (it == api_.startup_given_up.end()) return false;
  TraderApi::GivenUp& g = it->second;
  const answers::StartupLoad* step = answers::startup_load(g.reqfuncname);
  if (!step || !step->moved_by_fills || !step->by_rows()) return false;
  auto q = api_.startup_query_numbers.find(*n);
  const std::uint64_t sent = q == api_.startup_query_numbers.end() ? 0 : q->second.sent_seq;
  if (!api_.book_moves.traded_since(InstrumentID, sent)) return false;
  if (std::find(g.set_aside.begin(), g.set_aside.end(), InstrumentID) == g.set_aside.end())
    g.set_aside.push_back(InstrumentID);
  return true;
}

// A replaced query of a step, and a lost connection's query of a book that each connection
// empties and loads anew. A lost connection's funds or instruments still book what they bring.
// Judged by the record of the steps' queries, which forgets none: however late the answer, one
// that is recorded and not the latest loads nothing.
bool SessionOutbox::superseded(std::optional<int> n) {
  if (!n) return false;
  std::optional<TraderApi::StartupQuery> q = api_.startup_query(*n);
  if (!q) return false;
  const answers::StartupLoad* step = answers::startup_load(q->reqfuncname);
  if (!step) return false;
  if (!api_.latest_startup_number(*q, *n) && q->on() == api_.current_generation()) return true;
  return step->per_connection && of_lost_connection();
}

// Called by the query sender too: nothing here waits for data_lock (the lines are queued for the
// log, and the query sent again is keyed by the ids of the one that failed).
void SessionOutbox::startup_query_failed(std::optional<int> n, const std::string& reqfuncname,
                                         const std::string& what, bool timed_out) {
  const answers::StartupLoad* step = answers::startup_load(reqfuncname);
  std::optional<Request> r = n ? api_.ReqID.copy(*n) : std::nullopt;
  // A detail load once logged in follows the same rule, within its own round.
  if (r && reload_query_failed(api_, *r, what)) return;
  if (n && (!r || r->connection == 0)) {
    // A caller's query given up on: its answer, should it still come, is judged a while yet.
    std::lock_guard lk(api_.startup_queries_lock);
    api_.let_go_callers_query(*n, true);
  }
  // Only the connection's latest query of the step decides: an earlier one's failure, late, may
  // come while the next one is on its way.
  if (!step || !r || r->connection == 0 || !api_.latest_startup_query(*r) || !continues_startup())
    return;
  // Its answer may still come; the details' load would then be dated from its own send.
  if (timed_out) {
    const bool dated = reqfuncname == kDetails && api_.details_sent.n == r->nRequestID;
    api_.note_unanswered_startup_query(*r, dated ? api_.details_sent.seq.load() : 0);
  }
  if (repeat_startup_step("again:" + reqfuncname, 1)) {
    api_.log_soon(core::now_str() + " -" + what + "," + step->again() + "\n", false);
    resend(api_, *r);
    if (reqfuncname == kCombinations) {
      Request details = *r;
      details.reqfuncname = kDetails;
      resend(api_, details);
    }
    return;
  }
  if (reqfuncname == "ReqQryOrder") {
    // The first one's late answer may have loaded the book meanwhile.
    if (!api_.ledger.orders_reloading) return;
    api_.orders_given_up_on = connection_;
    // No load is in: an answer that dated one as it came (a query sent again replaced it) loaded
    // nothing, and the order returns are judged by what they say.
    api_.orders_seq = 0;
  }
  bool partly = false;
  {
    // The book holds records of a load cut short: the line says so, rather than that it is empty.
    std::lock_guard lk(api_.startup_queries_lock);
    const std::string key = step_key(*r);
    auto loading = api_.startup_loading.find(key);
    partly = r->connection == api_.startup_queries_on && loading != api_.startup_loading.end() &&
             loading->second != 0 && api_.startup_loaded[key] != loading->second;
  }
  const std::string told = step->given_up(what, partly);
  std::string line;
  if (!step->stalls) {
    line = core::now_str() + " -" + told + "\n";
    // Should its answer still come and load the book, the user is told that no call is needed.
    std::lock_guard lk(api_.startup_queries_lock);
    if (r->connection == api_.startup_queries_on)
      api_.startup_given_up[r->nRequestID] = {reqfuncname, std::nullopt, {}};
  } else if (api_.stall_startup_step(*r)) {
    // The answer of either query, should one still come on this connection, takes the start-up
    // further.
    line = answers::unanswered_startup_line(told);
  } else {
    line = answers::stalled_startup_line(told);
  }
  api_.log_soon(line, true);
  push_event(answers::InitErrorEvent{told});
  // A cancel waiting for the order load looks again: none is coming.
  if (reqfuncname == "ReqQryOrder") api_.ledger.orders_reloaded.notify_all();
}

}  // namespace velmora::korvane::trader
