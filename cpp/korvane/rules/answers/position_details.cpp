// The position-detail answers: the detail book, positiondetail.csv, and at
// start-up the rate, snapshot and funds queries of the instruments held.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/mirrors.h"

namespace velmora::korvane::trader::answers {

using ledger::InstrumentRecord;
using ledger::PositionDetailRecord;

namespace {

// The distinct instruments of the rows that pass, in row order.
template <class Pred>
std::vector<std::string> instruments_of(const std::vector<PositionDetailRecord>& rows, Pred pass) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& r : rows)
    if (pass(r) && seen.insert(r.InstrumentID).second) ids.push_back(r.InstrumentID);
  return ids;
}

void queue_trade_cost(Outbox& out, const InstrumentRecord& ins) {
  Query q = query("ReqQryOptionInstrTradeCost", true);
  q.params = {{"InstrumentID", ins.InstrumentID},
              {"InputPrice", ins.StrikePrice},
              {"UnderlyingPrice", 0LL},
              {"HedgeFlag", std::string("1")}};
  out.queue_request(q);
}

// The queries that complete the start-up: rates for all instruments, the
// rates of the instruments whose details are closed, the option costs and
// snapshots of those still open, then the funds.
void queue_followups(const ledger::Ledger& books, Outbox& out,
                     const std::vector<PositionDetailRecord>& rows) {
  for (const char* name : {"ReqQryInstrumentMarginRate", "ReqQryInstrumentCommissionRate",
                           "ReqQryOptionInstrCommRate"})
    out.queue_request(query(name, true));
  auto closed = instruments_of(rows, [](const auto& r) { return r.Volume == 0; });
  auto open = instruments_of(rows, [](const auto& r) { return r.Volume != 0; });
  for (const std::string& id : closed) {
    const InstrumentRecord* ins = books.ProductPropertyDict.find(id);
    if (!ins) continue;
    if (ins->is_option()) {
      queue_trade_cost(out, *ins);
      out.queue_request(query("ReqQryOptionInstrCommRate", true));
    } else {
      out.queue_request(instrument_query("ReqQryInstrumentMarginRate", id));
      out.queue_request(instrument_query("ReqQryInstrumentCommissionRate", id));
    }
  }
  for (const std::string& id : open) {
    const InstrumentRecord* ins = books.ProductPropertyDict.find(id);
    if (!ins) continue;
    if (ins->is_option()) queue_trade_cost(out, *ins);
    out.queue_request(instrument_query("ReqQryDepthMarketData", id));
  }
  out.queue_request(query("ReqQryTradingAccount", true));
}

// How often the start-up loads the position books again, at most, for fills during their load.
constexpr int kLoadRepeats = 3;

// Both queries of the position books again, from empty books: the combination details are
// loaded before the details, as the chain first did. The caller holds data_lock.
void reload_position_books(ledger::Ledger& books, Outbox& out) {
  out.log(core::now_str() + " -查询持仓明细期间有成交回报,无法判断查询结果是否已含该成交,"
                            "重新查询组合持仓明细和持仓明细\n",
          false);
  books.PositionDetailDict.clear();
  books.PositionCombineDetailDict.clear();
  out.queue_request(query("ReqQryInvestorPositionCombineDetail", true));
  out.queue_request(query("ReqQryInvestorPositionDetail", true));
}

}  // namespace

void on_position_detail(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<PositionDetailRecord>();
  bool logged_in;
  {
    std::unique_lock lk(books.data_lock);
    // What an earlier query of the start-up's step put in goes: this answer holds it all.
    if (out.replaces_partial_load(a.nRequestID)) books.PositionDetailDict.clear();
    if (r) {
      books.PositionDetailDict.set(ledger::mk_detail(*r), *r);  // a known detail keeps its place
    }
    if (!a.bIsLast) return;
    logged_in = out.is_logged_in();
    out.log(core::now_str() + " -查询账户持仓明细成功\n", false);
    books.PositionDetailData = ledger::sorted_details(books.PositionDetailDict);
    // Only the start-up chain of the connection now up goes on to its rates, quotes and funds;
    // first it loads the position books again while they cannot tell of a fill that came during
    // the load whether they hold it.
    if (!logged_in && out.continues_startup()) {
      if (out.load_unsettled(a.nRequestID) &&
          out.repeat_startup_step("ReqQryInvestorPositionDetail", kLoadRepeats)) {
        reload_position_books(books, out);
      } else {
        queue_followups(books, out, books.PositionDetailData.rows());
      }
    }
    ledger::write_after(lk, a.files.positiondetail, books.PositionDetailData);
  }
  // The refresh looks rates up, which is never done holding data_lock.
  if (logged_in && r) out.refresh_position(r->InstrumentID);
  if (out.terms().details_push_all) {
    if (std::optional<Event> pos = position_event(books)) out.push_event(std::move(*pos));
  } else if (logged_in && r) {
    std::vector<std::string> ids{r->InstrumentID};
    if (std::optional<Event> pos = position_event(books, &ids)) out.push_event(std::move(*pos));
  }
}

}  // namespace velmora::korvane::trader::answers
