// Loading the position books again once the session is logged in. A start-up that stopped asking
// them again (fills kept coming while they were loaded) leaves them unsure, a lot off perhaps,
// for the rest of the connection; so the session runs the start-up's two detail steps again (the
// combination details, then the details), one round at a time, each after
// settings().detail_settle_pace, until a round can tell of every fill counted while it was on its
// way whether it holds it, by the start-up's own rule (fills/detail_load.h).
// Its queries are the start-up's steps of the connection: the same latest-query record dates and
// judges them, and a query lost, refused or not sent is sent once more and then named, as the
// start-up's are (startup_loads.cpp). Each answer is awaited settings().detail_settle_hold on the
// road. A round replaces both books only once it is in whole, so no reader sees them half loaded;
// it is put in only while its connection is up, checked under data_lock. A fill counted from its
// queueing waits for it detail_settle_hold from the fill's arrival at most, however many queries
// the round sends (once the round's last answer is dated, for it to be put in); a drop or a second
// failure ends the wait at once. A fill whose hold ran out is taken as held by the round, which
// then judges it as it judges the fills counted while it was on its way: a round that does not
// hold it is followed by another.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ctp/records/orders.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/rules/answers/outbox.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/sessions/requests/request.h"
#include "linkwell/chan.h"

namespace velmora::korvane::trader {

class TraderApi;

// The round on its way, under its lock. That lock is taken after orders_booked_lock and never
// held while another lock is taken.
struct DetailReload {
  std::mutex lock;
  // A round is out: queued, on the road or answered in part. No other is queued meanwhile.
  bool on_way = false;
  // Its number, counted over the session: what the worker is told names it.
  int round = 0;
  // Its query failed twice: nothing of it loads, and no fill waits for it.
  bool spoiled = false;
  // Its query failed twice and the line said so.
  bool named = false;
  // Being put in the books: the trades wait for it, whatever the time.
  bool loading = false;
  // The router has dated its last answer (fills/detail_load.h): it is put in whatever the time.
  bool dated = false;
  // The connection the rounds are asked on; every request of them is numbered above first_n, and
  // every request of the one on its way above after_n.
  int generation = 0;
  int first_n = 0;
  int after_n = 0;
  // The router's count when it was queued: a return counted after it may be in it or not.
  std::uint64_t queued_seq = 0;
  // The trade returns whose hold ran out before it came, each by its count: taken as held by it,
  // they are judged by it once it is in.
  std::vector<std::pair<std::uint64_t, ctp::CThostFtdcTradeField>> taken;
  // The steps of the round sent once more.
  std::set<std::string> sent_again;
  bool combines_in = false;
  std::vector<ledger::CombineDetailRecord> combines;
  std::vector<ledger::PositionDetailRecord> details;
};

// The worker: waits to be asked, then runs the rounds, paced, until one is clean or the
// connection is gone.
void reload_details_until_clean(TraderApi& s);
// Asks the worker for rounds (a trade return could not be judged against the latest load).
void ask_detail_reload(TraderApi& s);
// What a trade return does about the round on its way: waits until `until`, or is taken as held
// by it (`taken`), or neither: it is judged against the books as they are.
struct DetailReloadWait {
  std::optional<linkwell::TimePoint> until;
  bool taken = false;
};
// For trade return t counted at seq, on connection `generation`, whose hold ends at `held_until`.
DetailReloadWait detail_reload_wait(TraderApi& s, std::uint64_t seq, int generation,
                                    const ctp::CThostFtdcTradeField& t,
                                    linkwell::TimePoint held_until);
// The router, at the last detail answer (request n, of connection `connection`) of a start-up
// step: false when it is one of a round that must not date what the books hold. `reload`: it is a
// round's.
bool detail_reload_dates(TraderApi& s, int n, int connection, bool& reload);
// An answer of a round, taken (false: not one). The last one of the details puts the round in the
// books and tells the worker whether it was clean. `superseded`: a later query of its step
// replaced it, or its connection was lost.
bool take_detail_reload_answer(TraderApi& s, answers::Outbox& out, answers::Answer& a,
                               bool superseded);
// A round's query that failed (lost, refused, not sent), `what` as its line says: sent once more,
// or the round ended and named. False when r is no round's query. Called by the query sender
// too: nothing here waits for data_lock.
bool reload_query_failed(TraderApi& s, const requests::Request& r, const std::string& what);

}  // namespace velmora::korvane::trader
