#include "korvane/sessions/live/detail_reload.h"

#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/kernel/channels.h"
#include "korvane/rules/answers/events.h"
#include "korvane/rules/fills/detail_load.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/mirrors.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using kernel::is_text;
using kernel::Item;

namespace {

// An ask names the connection whose loads left the books unsure: "reload <connection>".
constexpr std::string_view kAsk = "reload ";
constexpr std::string_view kStop = "exception";
// What the answer consumer, or the query sender, tells the worker of the round on its way:
// "<word> <round>"; a word of an earlier round is passed over.
constexpr std::string_view kClean = "clean";
constexpr std::string_view kUnclean = "unclean";
constexpr std::string_view kFailed = "failed";
// Its query failed twice: the line is written already.
constexpr std::string_view kGivenUp = "given up";
// Its connection was lost: no line, the next connection loads the books anew.
constexpr std::string_view kGone = "gone";

constexpr std::string_view kCombines = "ReqQryInvestorPositionCombineDetail";
constexpr std::string_view kDetails = "ReqQryInvestorPositionDetail";

enum class Outcome { clean, unclean, failed, given_up, gone, stop };

// The word an item tells of round `round`; none for any other item.
std::optional<Outcome> told_of(Item& item, int round) {
  static constexpr std::pair<std::string_view, Outcome> kWords[] = {
      {kClean, Outcome::clean},      {kUnclean, Outcome::unclean}, {kFailed, Outcome::failed},
      {kGivenUp, Outcome::given_up}, {kGone, Outcome::gone}};
  const std::string text = kernel::item_text(item);
  for (const auto& [word, outcome] : kWords)
    if (text == std::string(word) + " " + std::to_string(round)) return outcome;
  return std::nullopt;
}

bool still_up(TraderApi& s, int generation) {
  return !s.released() && !s.closing() && s.is_login && s.current_generation() == generation;
}

// The connection an ask names; none for any other item.
std::optional<int> ask_of(Item& item) {
  const std::string text = kernel::item_text(item);
  if (text.rfind(kAsk, 0) != 0) return std::nullopt;
  try {
    return std::stoi(text.substr(kAsk.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The worker's asks: those of the connection whose loads it runs are answered by them; one of
// another connection (a later one's start-up gave up meanwhile) waits for its turn.
// (Connections count from 1: 0 is none.)
struct Asks {
  int serving = 0;
  int pending = 0;
  void note(Item& item) {
    if (std::optional<int> g = ask_of(item); g && *g != serving) pending = *g;
  }
};

// Waits `seconds`; false at the stop item.
bool pause(linkwell::Chan<Item>& chan, double seconds, Asks& asks) {
  const linkwell::TimePoint deadline = linkwell::deadline_after(seconds);
  while (std::optional<Item> item = chan.get_until(deadline)) {
    if (is_text(*item, kStop)) return false;
    asks.note(*item);
  }
  return true;
}

// The round ends (under r.lock).
void drop_load(DetailReload& r) {
  r.on_way = false;
  r.spoiled = false;
  r.named = false;
  r.loading = false;
  r.dated = false;
  r.taken.clear();
  r.combines.clear();
  r.details.clear();
}

// Ends round `round`, if it is still on its way, and tells the worker so; the fills waiting for
// it go on.
void end_round(TraderApi& s, std::string_view told, int round) {
  {
    std::lock_guard lk(s.detail_reload.lock);
    if (!s.detail_reload.on_way || s.detail_reload.round != round) return;
    drop_load(s.detail_reload);
  }
  s.wake_trade_waits();
  kernel::put_text(s.detail_reload_queue, std::string(told) + " " + std::to_string(round));
}

// A query of a round: a start-up step of the connection, sent ahead of the queued queries, each
// answer awaited detail_settle_hold at most.
void queue_step(TraderApi& s, int generation, std::string_view reqfuncname) {
  auto r = std::make_shared<Request>();
  r->no_back = true;
  r->params.set("no_back", true);
  r->connection = generation;
  r->answer_within = core::settings().detail_settle_hold;
  s.sendreq(std::string(reqfuncname), r);
}

// Queues round `round` on connection `generation`; the round's number in the session.
int start_load(TraderApi& s, int generation, int round) {
  s.log(core::now_str() + " -持仓明细可能与柜台不符,第" + std::to_string(round) +
            "次重新查询组合持仓明细和持仓明细\n",
        false);
  int number = 0;
  {
    DetailReload& r = s.detail_reload;
    std::lock_guard lk(r.lock);
    if (r.generation != generation || r.first_n == 0) {
      r.generation = generation;
      r.first_n = s.nRequestID_.load();
    }
    drop_load(r);
    r.on_way = true;
    number = ++r.round;
    r.after_n = s.nRequestID_.load();
    r.queued_seq = s.route_seq.load();
    r.sent_again.clear();
    r.combines_in = false;
  }
  queue_step(s, generation, kCombines);
  queue_step(s, generation, kDetails);
  return number;
}

// What became of the round on its way: it ends by its answers or by its queries' failures, each
// bounded by the road's time-out, or with its connection.
Outcome await_load(TraderApi& s, linkwell::Chan<Item>& chan, Asks& asks, int generation,
                   int round) {
  for (;;) {
    if (std::optional<Item> item =
            chan.get_until(linkwell::deadline_after(core::settings().login_poll))) {
      if (is_text(*item, kStop)) return Outcome::stop;
      if (std::optional<Outcome> told = told_of(*item, round)) return *told;
      asks.note(*item);
      continue;
    }
    if (still_up(s, generation)) continue;
    end_round(s, kGone, round);
    return Outcome::gone;
  }
}

// The rounds asked for by connection asks.serving, while it is up.
void reload_until_clean(TraderApi& s, linkwell::Chan<Item>& chan, Asks& asks, bool& stopped) {
  const int generation = asks.serving;
  for (int round = 1;; ++round) {
    if (!pause(chan, core::settings().detail_settle_pace, asks)) {
      stopped = true;
      return;
    }
    if (!still_up(s, generation)) return;
    const int number = start_load(s, generation, round);
    switch (await_load(s, chan, asks, generation, number)) {
      case Outcome::stop:
        stopped = true;
        return;
      case Outcome::gone:
        return;
      case Outcome::clean:
        // Put in while the connection was up; lost since, the next one loads the books anew.
        if (!still_up(s, generation)) return;
        s.log(core::now_str() + " -重新查询的组合持仓明细和持仓明细已载入,查询期间的成交均已判明,"
                                "持仓明细与柜台一致\n");
        return;
      case Outcome::unclean:
        s.log(core::now_str() + " -重新查询组合持仓明细和持仓明细期间又有无法判断的成交,稍后再次查询\n",
              false);
        break;
      case Outcome::failed:
        s.log(core::now_str() + " -重新查询组合持仓明细和持仓明细未完成,持仓明细未更新,稍后再次查询\n",
              false);
        break;
      case Outcome::given_up:
        break;
    }
  }
}

// True when request n, of connection `connection`, is one of the loads' (under r.lock).
bool is_reload(const DetailReload& r, int n, int connection) {
  return r.first_n != 0 && connection == r.generation && n > r.first_n;
}

// The load in the books, in place of both books: the instruments held before and after are
// valued afresh and told to the user.
// False, with nothing put in, when its connection was lost meanwhile: the books are the next
// connection's, emptied for its own load (decided under data_lock, under which it empties them).
bool put_in_books(TraderApi& s, answers::Outbox& out, const answers::Answer& a,
                  std::vector<ledger::CombineDetailRecord> combines,
                  std::vector<ledger::PositionDetailRecord> details) {
  ledger::Ledger& books = s.ledger;
  std::vector<std::string> ids;
  std::set<std::string> seen;
  auto note = [&](const std::string& id) {
    if (!id.empty() && seen.insert(id).second) ids.push_back(id);
  };
  auto note_combination = [&](const std::string& id) {
    note(id);
    auto [first, second] = ledger::spread_legs(id);
    note(first);
    note(second);
  };
  decltype(books.PositionCombineDetailData) combine_rows;
  {
    std::unique_lock lk(books.data_lock);
    if (out.of_lost_connection()) return false;
    for (const auto& [k, d] : books.PositionDetailDict) note(d.InstrumentID);
    for (const auto& [k, c] : books.PositionCombineDetailDict) note_combination(c.CombInstrumentID);
    books.PositionCombineDetailDict.clear();
    for (const auto& c : combines) {
      note_combination(c.CombInstrumentID);
      books.PositionCombineDetailDict.set(ledger::mk_combin(c), c);
      if (std::optional<long long> n = ledger::blank_free_number(c.ComTradeID))
        out.raise_com_trade_id(*n);
    }
    books.PositionDetailDict.clear();
    for (const auto& d : details) {
      note(d.InstrumentID);
      books.PositionDetailDict.set(ledger::mk_detail(d), d);
    }
    books.PositionCombineDetailData = ledger::sorted_combines(books.PositionCombineDetailDict);
    books.PositionDetailData = ledger::sorted_details(books.PositionDetailDict);
    combine_rows = books.PositionCombineDetailData;
    ledger::write_after(lk, a.files.positiondetail, books.PositionDetailData);
  }
  {
    std::unique_lock lk(books.data_lock);
    ledger::write_after(lk, a.files.positioncombinfile, std::move(combine_rows));
  }
  // The refresh looks rates up, which is never done holding data_lock.
  for (const std::string& id : ids) out.refresh_position(id);
  if (std::optional<answers::Event> pos = answers::position_event(books, &ids))
    out.push_event(std::move(*pos));
  return true;
}

// True when the round just put in, whose last answer is a, holds every fill taken as held by it:
// one it does not hold is booked in the trade book alone, and the books are to be loaded again.
bool holds(TraderApi& s, const answers::Answer& a,
           const std::vector<std::pair<std::uint64_t, ctp::CThostFtdcTradeField>>& taken) {
  if (taken.empty()) return true;
  fills::DetailLoad load;
  {
    std::lock_guard lk(s.detail_load_lock);
    // Dated by the router at this answer; any other date judges nothing of it.
    if (!a.nRequestID || s.detail_load.n != *a.nRequestID) return false;
    load = s.detail_load.load;
  }
  std::lock_guard lk(s.ledger.data_lock);
  for (const auto& [seq, t] : taken)
    if (fills::held_by(load, seq, t, s.ledger.PositionDetailDict) != fills::Held::yes) return false;
  return true;
}

// The round's last answer, taken: in the books unless spoiled or of a lost connection; the worker
// is told.
void finish_load(TraderApi& s, answers::Outbox& out, const answers::Answer& a) {
  DetailReload& r = s.detail_reload;
  std::vector<ledger::CombineDetailRecord> combines;
  std::vector<ledger::PositionDetailRecord> details;
  std::vector<std::pair<std::uint64_t, ctp::CThostFtdcTradeField>> taken;
  std::string_view told = kGone;
  bool failed = false;
  int round = 0;
  {
    std::lock_guard lk(r.lock);
    round = r.round;
    if (r.spoiled || !r.combines_in) {
      failed = true;
      told = r.named ? kGivenUp : kFailed;
    } else {
      // From now on no fill is taken as held by it: they wait for it to be in.
      r.loading = true;
      combines = std::move(r.combines);
      details = std::move(r.details);
      taken = std::move(r.taken);
    }
  }
  if (!failed) {
    try {
      if (put_in_books(s, out, a, std::move(combines), std::move(details)))
        told = out.load_unsettled(a.nRequestID) || !holds(s, a, taken) ? kUnclean : kClean;
    } catch (const std::exception& e) {
      out.log(core::now_str() + " -重新查询的持仓明细载入出错:" + e.what() + "\n", true);
      told = kFailed;
    }
  }
  end_round(s, told, round);
}

}  // namespace

void reload_details_until_clean(TraderApi& s) {
  linkwell::Chan<Item>& chan = s.detail_reload_queue->chan();
  Asks asks;
  for (;;) {
    if (asks.pending == 0) {
      Item item = chan.get();
      if (is_text(item, kStop)) return;
      asks.pending = ask_of(item).value_or(0);
      if (asks.pending == 0) continue;
    }
    asks.serving = asks.pending;
    asks.pending = 0;
    bool stopped = false;
    reload_until_clean(s, chan, asks, stopped);
    if (stopped) return;
  }
}

void ask_detail_reload(TraderApi& s) {
  kernel::put_text(s.detail_reload_queue,
                   std::string(kAsk) + std::to_string(s.current_generation()));
}

DetailReloadWait detail_reload_wait(TraderApi& s, std::uint64_t seq, int generation,
                                    const ctp::CThostFtdcTradeField& t,
                                    linkwell::TimePoint held_until) {
  DetailReload& r = s.detail_reload;
  std::lock_guard lk(r.lock);
  // A lost connection's round loads nothing: the next connection's fills never wait for it.
  if (!r.on_way || r.spoiled || seq <= r.queued_seq || r.generation != generation) return {};
  // Dated or being put in: its answers are in, it is put in whatever the time, and wakes the
  // trades.
  if (r.dated || r.loading)
    return {.until = linkwell::deadline_after(core::settings().detail_settle_hold)};
  if (linkwell::Clock::now() < held_until) return {.until = held_until};
  // However the round goes on, the fill waits no longer: the round judges it once in.
  r.taken.emplace_back(seq, t);
  return {.until = std::nullopt, .taken = true};
}

bool detail_reload_dates(TraderApi& s, int n, int connection, bool& reload) {
  DetailReload& r = s.detail_reload;
  std::lock_guard lk(r.lock);
  reload = is_reload(r, n, connection);
  if (!reload) return true;
  if (!r.on_way || r.spoiled || r.loading || n <= r.after_n) return false;
  r.dated = true;
  return true;
}

bool take_detail_reload_answer(TraderApi& s, answers::Outbox& out, answers::Answer& a,
                               bool superseded) {
  if (!a.nRequestID) return false;
  const int n = *a.nRequestID;
  // By the record of the steps' queries, which forgets none.
  std::optional<TraderApi::StartupQuery> q = s.startup_query(n);
  if (!q) return false;
  const bool combines = q->reqfuncname == kCombines;
  if (!combines && q->reqfuncname != kDetails) return false;
  DetailReload& r = s.detail_reload;
  int round = 0;
  {
    std::lock_guard lk(r.lock);
    if (!is_reload(r, n, q->connection)) return false;
    round = r.round;
    // An earlier round's, or one its step asked again: it changes nothing.
    if (!r.on_way || r.loading || n <= r.after_n) return true;
    if (!superseded) {
      if (!r.spoiled) {
        if (const auto* c = a.rsp<ledger::CombineDetailRecord>()) r.combines.push_back(*c);
        if (const auto* d = a.rsp<ledger::PositionDetailRecord>()) r.details.push_back(*d);
      }
      if (!a.bIsLast) return true;
      if (combines) {
        r.combines_in = true;
        return true;
      }
    }
  }
  // A lost connection's round ends unused; one its step asked again waits for the later query.
  if (out.of_lost_connection()) {
    if (a.bIsLast) end_round(s, kGone, round);
  } else if (!superseded) {
    finish_load(s, out, a);
  }
  return true;
}

bool reload_query_failed(TraderApi& s, const Request& req, const std::string& what) {
  const int generation = s.current_generation();
  const bool latest = s.latest_startup_query(req);
  DetailReload& r = s.detail_reload;
  bool again = false;
  int round = 0;
  {
    std::lock_guard lk(r.lock);
    if (!is_reload(r, req.nRequestID, req.connection)) return false;
    round = r.round;
    // An earlier round's, or one its step asked again since: its successor decides.
    if (!r.on_way || r.loading || req.nRequestID <= r.after_n || !latest) return true;
    if (req.connection == generation && !r.spoiled && !r.sent_again.contains(req.reqfuncname)) {
      again = true;
      r.sent_again.insert(req.reqfuncname);
      // What came of the failed query is asked again whole; the detail query follows a
      // combination-detail query sent again, as at the start-up.
      r.details.clear();
      if (req.reqfuncname == kCombines) {
        r.combines.clear();
        r.combines_in = false;
      }
    }
  }
  if (again) {
    s.log_soon(core::now_str() + " -" + what + ",再次查询\n", false);
    resend(s, req);
    if (req.reqfuncname == kCombines) {
      Request details = req;
      details.reqfuncname = std::string(kDetails);
      resend(s, details);
    }
    return true;
  }
  if (req.connection != generation) {
    end_round(s, kGone, round);
    return true;
  }
  bool named = false;
  bool said = false;
  {
    std::lock_guard lk(r.lock);
    if (!r.on_way || r.round != round) return true;
    if (!r.spoiled) named = r.named = true;
    said = r.named;
    // Nothing of it loads, and no fill waits for it.
    r.spoiled = true;
  }
  if (named)
    s.log_soon(
        core::now_str() + " -重新查询组合持仓明细和持仓明细未完成," + what +
            ",再次查询仍失败;持仓明细未更新,可能与柜台不符,稍后再次查询组合持仓明细和持仓明细\n",
        true);
  // The detail query ends the round: after a combination-detail query's failure it is still to
  // come, and the worker queues no round before it has.
  if (req.reqfuncname == kDetails) end_round(s, said ? kGivenUp : kFailed, round);
  return true;
}

}  // namespace velmora::korvane::trader
