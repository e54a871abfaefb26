// What the answer handlers hand to the rest of their session: queries for
// the request engine, results for a waiting caller, events and answers for
// the user, log lines, position refreshes, and the few facts of the session
// they need (logged in or not, which request an answer belongs to). The live
// session implements it; the handlers themselves know only the ledger and
// this interface, so they hold no session and build no Python object.
#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ctp/records/session.h"
#include "korvane/rules/answers/events.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/rules/market/calendar.h"

namespace velmora::korvane::trader::answers {

struct Answer;

using RspInfo = ctp::CThostFtdcRspInfoField;

// A query the loading asks for: the request's name and its parameters in the
// order the request lists them. With no_back the answer's result is kept
// from callers; the request then lists "no_back": True last.
using QueryValue = std::variant<long long, double, std::string>;
struct Query {
  std::string reqfuncname;
  std::vector<std::pair<std::string, QueryValue>> params;
  bool no_back = false;
};
// A query without parameters.
Query query(std::string reqfuncname, bool no_back = false);
// {"InstrumentID": id, "no_back": True}
Query instrument_query(std::string reqfuncname, const std::string& InstrumentID);

// The log line of a position refresh that failed (refresh_position below): the cached record of
// that id stays as it was.
std::string position_failure_line(const std::string& id, const std::exception& e);

// What the caller waiting for a rate query is handed when the front answered that it has no
// such rates (an empty last answer, which the sender reports as a failure): the caller may
// remember the instrument as having none, where a failure of another kind is asked again.
struct NoRates {};

// Where a session's answer handling differs from the live one's (the defaults).
struct AnswerTerms {
  // Quote snapshots: the prices no volume stands behind are cleared first; the snapshot also
  // becomes the instrument's latest quote.
  bool clear_unbacked_prices = true;
  bool snapshot_into_quotes = false;
  // Funds: every answer's record is taken, whatever its currency (else one in yuan stays).
  bool every_currency = false;
  // Position details: each last answer pushes the whole position cache, logged in or not (else
  // the answered instrument's position, once logged in).
  bool details_push_all = false;
  // Broker positions: the last record of a spread id, once logged in, has its position
  // computed afresh.
  bool spread_position_refreshed = false;
  // An empty combination-detail or order book still writes its header-only file.
  bool empty_books_written = true;
  // Instrument answers: the days to expiry count from the moment of the answer (else from its
  // date), and the record gets its ins_class.
  bool expiry_from_moment = false;
  bool instrument_class = true;
};

class Outbox {
 public:
  virtual ~Outbox() = default;

  // ---- the request engine
  // Registers and queues a request of the start-up chain of the answered one.
  virtual void queue_request(const Query& q) = 0;
  // True when the queued requests go out, so that their answers fill the books again: only
  // then are the books they reload emptied first.
  virtual bool sends_queries() = 0;
  // Counts one more repeat of the start-up step `step` by the chain of the answered request, on
  // its connection: false, counting nothing, once that chain has repeated it `most` times.
  virtual bool repeat_startup_step(const std::string& step, int most) {
    (void)step;
    (void)most;
    return false;
  }
  // True when the position books loaded by the start-up, whose detail query's last answer is n,
  // cannot tell of a trade return counted while they were loaded whether they hold it
  // (fills/detail_load.h).
  virtual bool load_unsettled(std::optional<int> n) {
    (void)n;
    return false;
  }
  // True when the answer belongs to a load of the position books that the session runs once logged
  // in (its books are replaced only when the whole load is in); the session has taken it.
  // `superseded`: a later query of its step replaced it, or its connection was lost (superseded
  // below). A refused query goes the way of every start-up query (startup_query_failed).
  virtual bool takes_detail_load(Answer& a, bool superseded) {
    (void)a;
    (void)superseded;
    return false;
  }
  // True when n is registered and is the query the sender has on the road.
  virtual bool local_req(std::optional<int> n) = 0;
  // True when the request under n asks that no result be handed back.
  virtual bool no_back(std::optional<int> n) = 0;
  // A text parameter of the request under n, if it has one.
  virtual std::optional<std::string> request_text(std::optional<int> n, const std::string& key) = 0;
  // A result for the caller that waits for request n (dropped when nobody waits).
  virtual void hand_back(std::optional<int> n, std::any result) = 0;
  // Start-up finished: the sender stops drawing its progress line.
  virtual void stop_progress() = 0;

  // ---- the user
  // An event for the user's "rtn_queue" (nothing when there is none).
  virtual void push_event(Event e) = 0;
  // An answer for the user's "ans_queue" (nothing when there is none).
  virtual void answer_user(bool value) = 0;
  // A completed quote for the session's quote channel, when it has one.
  virtual void put_quote(const ledger::QuoteRecord& q) = 0;
  // Asks the market-data side to subscribe the instruments.
  virtual void subscribe(std::vector<std::string> ids) = 0;
  // The session's answer terms, and the last answer of a snapshot query told to the user as a
  // quote event (the live session tells the waiting caller only).
  virtual AnswerTerms terms() { return {}; }
  virtual void push_snapshot(const ledger::QuoteRecord&) {}

  // ---- the session
  virtual bool is_logged_in() = 0;
  // True when the answered request belongs to the start-up chain of the connection that is up now,
  // and the session has not logged in on it yet: only such an answer takes the start-up further.
  virtual bool continues_startup() { return !is_logged_in(); }
  // True when the answered request was sent on a connection lost since (a start-up request: queued
  // by that connection's chain): its answer moves nothing of the session's, since the next
  // connection runs its own chain.
  virtual bool of_lost_connection() { return false; }
  // The count (in the order the front delivered them) up to which the order-side returns are
  // booked; all of them where nothing holds returns back.
  virtual std::uint64_t order_returns_booked() { return UINT64_MAX; }
  // True when the answered order query (request n) is the start-up chain's own, sent on the
  // connection that is up now: only its last answer makes the order book that connection emptied
  // whole again. A caller's order query loads what it asked for and no more; but once the
  // start-up went on without its own load, one that asks for every order on that connection
  // stands in for it.
  virtual bool reloads_orders(std::optional<int> /*n*/) { return !of_lost_connection(); }
  // The start-up's own query n of a step that loads a book (startup_load) failed: refused, not
  // sent, or, timed_out, unanswered in time (what: which request failed, and why). The first time
  // it is sent once more; when that one fails too the step is given up or the start-up stalls,
  // and the user is told. Only the connection's latest query of the step decides.
  virtual void startup_query_failed(std::optional<int> n, const std::string& reqfuncname,
                                    const std::string& what, bool timed_out);
  // True when request n is a start-up query whose answer must load nothing: one that a later
  // query of its step replaced (sent again, or asked again), or one of a connection lost since.
  // A caller's query is never so.
  virtual bool superseded(std::optional<int> /*n*/) { return false; }
  // True at the first record of start-up query n when its step's book holds records of an
  // earlier query of that step on its connection (an answer cut short, say, whose query was sent
  // again): the handler empties that book before it puts the record in, so that each record is
  // held once. The caller holds data_lock.
  virtual bool replaces_partial_load(std::optional<int> /*n*/) { return false; }
  // True when request n is the query of a step given up whose whole book a fill or an action on
  // a combination moved since that query went out: its answer, older than what the book holds,
  // loads nothing; at its last answer the session asks the book again, and the user is told so.
  virtual bool older_than_fills(std::optional<int> /*n*/, bool /*last*/) { return false; }
  // True when the answered trade query (request n) is a start-up's own: the position details that
  // start-up loads after it hold its trades, and its whole-book trade event tells them. A
  // caller's trade load books no lots and tells no fill: the trades' returns still do.
  virtual bool trades_held_by_details(std::optional<int> /*n*/) { return continues_startup(); }
  // True when the record of InstrumentID in the answer of request n, the query of a step given up
  // whose book is moved row by row, is older than a fill of that instrument since the query went
  // out: it is not put in, and once the answer is in the session asks that instrument again
  // (startup_answer_loaded). The caller holds data_lock.
  virtual bool row_older_than_fills(std::optional<int> /*n*/, const std::string& /*InstrumentID*/) {
    return false;
  }
  // The last answer of request n is in its book. When n is the start-up's query of a step given
  // up (the user was told the book was not loaded, and which call loads it), the user is told
  // that it is loaded now, and which rows, set aside, the session asks again.
  virtual void startup_answer_loaded(std::optional<int> /*n*/) {}
  // The last answer of request n is handled, whether it loaded its book or not (replaced,
  // refused): no answer of it comes after.
  virtual void startup_answer_ended(std::optional<int> /*n*/) {}
  // True when the answered funds query completes the start-up: it was sent on the connection that
  // is up now, which has not logged in yet, and whose start-up chain has come to its own funds
  // query, so that its loads are in, whoever asked this one.
  virtual bool completes_startup() { return !is_logged_in(); }
  // The start-up is complete: the session is logged in. False, with nothing changed, when the
  // connection of the answered request was lost meanwhile.
  virtual bool set_logged_in() = 0;
  // Tells the user that the start-up is complete: its line logged, the login waiters woken, then
  // `True` answered. Only while the session is still logged in on the connection of the answered
  // request, decided as the login is; false, with nothing told, once that connection was lost
  // since. A drop after the decision comes after the line.
  virtual bool tell_startup_complete(const std::string& line) {
    log(line);
    wake_login_waiters();
    answer_user(true);
    return true;
  }
  // The start-up told to the user: the workers that wait for the login take up their work now.
  virtual void wake_login_waiters() = 0;
  // A log line, written to the session's log and, with print, to the console.
  virtual void log(const std::string& text, bool print = true) = 0;
  // The position cache: recompute one id, or every held instrument.
  virtual void refresh_position(const std::string& id) = 0;
  virtual void refresh_positions() = 0;
  // The session's own identity from its login, by which its orders are keyed.
  virtual void set_session_ids(const std::string& FrontID, const std::string& SessionID) = 0;
  // "FrontID_SessionID" of the session.
  virtual std::string front_session() = 0;
  // The order reference and the combination id counters only ever grow.
  virtual void raise_order_ref(long long at_least) = 0;
  virtual void raise_com_trade_id(long long at_least) = 0;
  // Takes the front's own request limits, less one, at least 1.
  virtual void adopt_front_limits() = 0;
  // The instrument records of the cache file's text; throws when it cannot
  // be read.
  virtual std::vector<ledger::InstrumentRecord> read_instrument_cache(const std::string& text) = 0;
  // The hours of the day after which the cache file must have been written again.
  virtual market::CacheHours instrument_cache_hours() = 0;
  // Hands the positions file to the session's save thread, which writes a burst of position
  // answers once (save_books.h); false when the session has none, and the caller writes it.
  virtual bool save_positions_later() { return false; }
};

}  // namespace velmora::korvane::trader::answers
