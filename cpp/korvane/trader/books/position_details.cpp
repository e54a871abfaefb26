// The position-detail answers: the detail book, positiondetail.csv, and at
// start-up the rate, snapshot and funds queries of the instruments held.
#include <algorithm>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/ledger/keys.h"
#include "korvane/trader/books/tables.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

using ledger::InstrumentRecord;
using ledger::PositionDetailRecord;
using ledger::mk_detail;
using ledger::sort_number;

namespace {

// By open day, then trade id, then direction, each as a number.
std::vector<PositionDetailRecord> sorted_details(const ledger::DetailBook& book) {
  std::vector<PositionDetailRecord> rows;
  rows.reserve(book.size());
  for (const auto& [k, r] : book) rows.push_back(r);
  auto key = [](const PositionDetailRecord& r) {
    return std::make_tuple(sort_number(r.OpenDate), sort_number(r.TradeID),
                           sort_number(core::char_text(r.Direction)));
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return rows;
}

// The distinct instruments of the rows that pass, in row order.
template <class Pred>
std::vector<std::string> instruments_of(const std::vector<PositionDetailRecord>& rows, Pred pass) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& r : rows)
    if (pass(r) && seen.insert(r.InstrumentID).second) ids.push_back(r.InstrumentID);
  return ids;
}

void queue_trade_cost(TraderApi& api, const InstrumentRecord& ins) {
  RequestPtr r = new_request();
  set_param(*r, "InstrumentID", ins.InstrumentID);
  set_param(*r, "InputPrice", ins.StrikePrice);
  set_param(*r, "UnderlyingPrice", 0LL);
  set_param(*r, "HedgeFlag", std::string("1"));
  mark_no_back(*r);
  queue_request(api, "ReqQryOptionInstrTradeCost", r);
}

// The queries that complete the start-up: rates for all instruments, the
// rates of the instruments whose details are closed, the option costs and
// snapshots of those still open, then the funds.
void queue_followups(TraderApi& api, const std::vector<PositionDetailRecord>& rows) {
  for (const char* name : {"ReqQryInstrumentMarginRate", "ReqQryInstrumentCommissionRate",
                           "ReqQryOptionInstrCommRate"})
    queue_request(api, name, new_request(true));
  auto closed = instruments_of(rows, [](const auto& r) { return r.Volume == 0; });
  auto open = instruments_of(rows, [](const auto& r) { return r.Volume != 0; });
  for (const std::string& id : closed) {
    const InstrumentRecord* ins = api.ledger.ProductPropertyDict.find(id);
    if (!ins) continue;
    if (ins->is_option()) {
      queue_trade_cost(api, *ins);
      queue_request(api, "ReqQryOptionInstrCommRate", new_request(true));
    } else {
      queue_request(api, "ReqQryInstrumentMarginRate", instrument_request(id));
      queue_request(api, "ReqQryInstrumentCommissionRate", instrument_request(id));
    }
  }
  for (const std::string& id : open) {
    const InstrumentRecord* ins = api.ledger.ProductPropertyDict.find(id);
    if (!ins) continue;
    if (ins->is_option()) queue_trade_cost(api, *ins);
    queue_request(api, "ReqQryDepthMarketData", instrument_request(id));
  }
  queue_request(api, "ReqQryTradingAccount", new_request(true));
}

}  // namespace

void on_position_detail(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<PositionDetailRecord>();
  std::lock_guard lk(api.ledger.data_lock);
  if (r) {
    api.ledger.PositionDetailDict.set(mk_detail(*r), *r);  // a known detail keeps its place
  }
  if (!a.bIsLast) return;
  const bool logged_in = api.is_login_;
  if (logged_in && r) refresh_position(api, r->InstrumentID);
  api.log(core::now_str() + " -查询账户持仓明细成功\n", false);
  api.ledger.PositionDetailData = sorted_details(api.ledger.PositionDetailDict);
  write_csv(a.files.positiondetail, api.ledger.PositionDetailData);
  if (!logged_in) queue_followups(api, api.ledger.PositionDetailData);
  if (logged_in && r) {
    std::vector<std::string> ids{r->InstrumentID};
    if (linkwell::NativePtr pos = position_event(api, &ids)) push_event(api, pos);
  }
}

}  // namespace velmora::korvane::trader::books
