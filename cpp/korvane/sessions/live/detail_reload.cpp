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
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/mirrors.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using kernel::is_text;
using kernel::Item;

namespace {

// An ask names the connection whose loads left the books unsure: "reload <connection>".
constexpr std::string_view kAsk = "reload ";
constexpr std::string_view kStop = "exception";
// What the answer consumer tells the worker of the load on its way.
constexpr std::string_view kClean = "clean";
constexpr std::string_view kUnclean = "unclean";
constexpr std::string_view kFailed = "failed";

constexpr std::string_view kCombines = "ReqQryInvestorPositionCombineDetail";
constexpr std::string_view kDetails = "ReqQryInvestorPositionDetail";

enum class Outcome { clean, unclean, failed, stop };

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

void drop_load(DetailReload& r) {
  r.on_way = false;
  r.loading = false;
  r.combines.clear();
  r.details.clear();
}

// Queues the load of round `round` on connection `generation`.
void start_load(TraderApi& s, int generation, int round) {
  s.log(core::now_str() + " -持仓明细可能与柜台不符,第" + std::to_string(round) +
            "次重新查询组合持仓明细和持仓明细\n",
        false);
  {
    DetailReload& r = s.detail_reload;
    std::lock_guard lk(r.lock);
    if (r.generation != generation || r.first_n == 0) {
      r.generation = generation;
      r.first_n = s.nRequestID_.load();
    }
    drop_load(r);
    r.on_way = true;
    r.dated = false;
    r.after_n = s.nRequestID_.load();
    r.queued_seq = s.route_seq.load();
    r.until = linkwell::deadline_after(core::settings().detail_settle_hold);
    r.combines_in = false;
  }
  // Start-up queries of this connection: sent ahead of the queued ones, and dated by the router
  // as the start-up's loads are.
  SessionOutbox out(s, generation);
  out.queue_request(answers::query(std::string(kCombines), true));
  out.queue_request(answers::query(std::string(kDetails), true));
}

// What became of the load on its way. One whose time ran out before its last answer came is
// dropped unused: the fills held for it have been booked meanwhile.
Outcome await_load(TraderApi& s, linkwell::Chan<Item>& chan, Asks& asks) {
  DetailReload& r = s.detail_reload;
  for (;;) {
    std::optional<linkwell::TimePoint> until;
    {
      std::lock_guard lk(r.lock);
      if (!r.dated && !r.loading) until = r.until;
    }
    std::optional<Item> item = until ? chan.get_until(*until) : std::optional<Item>(chan.get());
    if (item) {
      if (is_text(*item, kStop)) return Outcome::stop;
      if (is_text(*item, kClean)) return Outcome::clean;
      if (is_text(*item, kUnclean)) return Outcome::unclean;
      if (is_text(*item, kFailed)) return Outcome::failed;
      asks.note(*item);
      continue;
    }
    {
      std::lock_guard lk(r.lock);
      if (r.dated || r.loading) continue;  // its last answer is in: it is being put in
      drop_load(r);
    }
    s.wake_trade_waits();
    return Outcome::failed;
  }
}

// The loads asked for by connection asks.serving, while it is up.
void reload_until_clean(TraderApi& s, linkwell::Chan<Item>& chan, Asks& asks, bool& stopped) {
  const int generation = asks.serving;
  for (int round = 1;; ++round) {
    if (!pause(chan, core::settings().detail_settle_pace, asks)) {
      stopped = true;
      return;
    }
    if (!still_up(s, generation)) return;
    start_load(s, generation, round);
    switch (await_load(s, chan, asks)) {
      case Outcome::stop:
        stopped = true;
        return;
      case Outcome::clean:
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
    }
  }
}

// True when request n, of connection `connection`, is one of the loads' (under r.lock).
bool is_reload(const DetailReload& r, int n, int connection) {
  return r.first_n != 0 && connection == r.generation && n > r.first_n;
}

// The load in the books, in place of both books: the instruments held before and after are
// valued afresh and told to the user.
void put_in_books(TraderApi& s, answers::Outbox& out, const answers::Answer& a,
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
}

// The load's last answer, taken: in the books, unless its time ran out; the worker is told.
void finish_load(TraderApi& s, answers::Outbox& out, const answers::Answer& a, bool failed) {
  DetailReload& r = s.detail_reload;
  std::vector<ledger::CombineDetailRecord> combines;
  std::vector<ledger::PositionDetailRecord> details;
  {
    std::lock_guard lk(r.lock);
    if (failed || !r.combines_in) {
      drop_load(r);
      failed = true;
    } else {
      r.loading = true;
      combines = std::move(r.combines);
      details = std::move(r.details);
    }
  }
  std::string_view told = kFailed;
  if (!failed) {
    try {
      put_in_books(s, out, a, std::move(combines), std::move(details));
      told = out.load_unsettled(a.nRequestID) ? kUnclean : kClean;
    } catch (const std::exception& e) {
      out.log(core::now_str() + " -重新查询的持仓明细载入出错:" + e.what() + "\n", true);
    }
    std::lock_guard lk(r.lock);
    drop_load(r);
  }
  s.wake_trade_waits();
  kernel::put_text(s.detail_reload_queue, std::string(told));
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

std::optional<linkwell::TimePoint> detail_reload_wait(TraderApi& s, std::uint64_t seq) {
  DetailReload& r = s.detail_reload;
  std::lock_guard lk(r.lock);
  if (!r.on_way || seq <= r.queued_seq) return std::nullopt;
  // Dated or being put in: it comes whatever the time, and wakes the trades.
  if (r.dated || r.loading) return linkwell::deadline_after(core::settings().detail_settle_hold);
  if (linkwell::Clock::now() >= r.until) {
    drop_load(r);
    return std::nullopt;
  }
  return r.until;
}

bool detail_reload_dates(TraderApi& s, int n, int connection) {
  DetailReload& r = s.detail_reload;
  std::lock_guard lk(r.lock);
  if (!is_reload(r, n, connection)) return true;
  if (!r.on_way || r.loading || n <= r.after_n) return false;
  r.dated = true;
  return true;
}

bool take_detail_reload_answer(TraderApi& s, answers::Outbox& out, answers::Answer& a,
                               bool refused) {
  if (!a.nRequestID) return false;
  const int n = *a.nRequestID;
  requests::RequestPtr req = s.ReqID.find(n);
  if (!req) return false;
  const bool combines = req->reqfuncname == kCombines;
  if (!combines && req->reqfuncname != kDetails) return false;
  DetailReload& r = s.detail_reload;
  {
    std::lock_guard lk(r.lock);
    if (!is_reload(r, n, req->connection)) return false;
    // A load given up, or one of a connection lost since: its answers change nothing.
    if (!r.on_way || r.loading || n <= r.after_n) return true;
    if (!refused) {
      if (const auto* c = a.rsp<ledger::CombineDetailRecord>()) r.combines.push_back(*c);
      if (const auto* d = a.rsp<ledger::PositionDetailRecord>()) r.details.push_back(*d);
    }
    if (!a.bIsLast) return true;
    if (combines && !refused) {
      r.combines_in = true;
      return true;
    }
  }
  finish_load(s, out, a, refused || out.of_lost_connection());
  return true;
}

}  // namespace velmora::korvane::trader
