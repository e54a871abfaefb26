// The combination-detail answers: the combination-detail book, the
// combination counter and positioncombine.csv.
#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/ledger/keys.h"
#include "korvane/trader/books/tables.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

using ledger::CombineDetailRecord;
using ledger::OrderedMap;
using ledger::mk_combin;
using ledger::blank_free_number;
using ledger::sort_number;
using ledger::spread_legs;

namespace {

// By open day, then trade id, combination id and direction, each as a number.
std::vector<CombineDetailRecord> sorted_combines(const OrderedMap<CombineDetailRecord>& book) {
  std::vector<CombineDetailRecord> rows;
  rows.reserve(book.size());
  for (const auto& [k, r] : book) rows.push_back(r);
  auto key = [](const CombineDetailRecord& r) {
    return std::make_tuple(sort_number(r.OpenDate), sort_number(r.TradeID),
                           sort_number(r.ComTradeID), sort_number(core::char_text(r.Direction)));
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return rows;
}

}  // namespace

void on_combine_detail(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<CombineDetailRecord>();
  bool empty;
  {
    std::lock_guard lk(api.ledger.data_lock);
    if (r) {
      api.ledger.PositionCombineDetailDict.set(mk_combin(*r), *r);  // a known leg keeps its place
      if (std::optional<long long> n = blank_free_number(r->ComTradeID)) {
        long long cur = api.ComTradeID_.load();
        while (*n > cur && !api.ComTradeID_.compare_exchange_weak(cur, *n)) {
        }
      }
    }
    if (!a.bIsLast) return;
    empty = api.ledger.PositionCombineDetailDict.empty();
    if (empty) {
      // No combinations left: the table and the file say so, instead of
      // showing those of an earlier connection.
      api.ledger.PositionCombineDetailData.clear();
      write_csv(a.files.positioncombinfile, api.ledger.PositionCombineDetailData);
      return;
    }
  }
  if (api.is_login_ && r) {
    auto [first, second] = spread_legs(r->CombInstrumentID);
    std::vector<std::string> ids{r->CombInstrumentID, first, second};
    for (const std::string& id : ids) refresh_position(api, id);
    if (linkwell::NativePtr pos = position_event(api, &ids)) push_event(api, pos);
  }
  std::lock_guard lk(api.ledger.data_lock);
  api.log(core::now_str() + " -查询账户组合持仓明细成功\n", false);
  api.ledger.PositionCombineDetailData = sorted_combines(api.ledger.PositionCombineDetailDict);
  write_csv(a.files.positioncombinfile, api.ledger.PositionCombineDetailData);
}

}  // namespace velmora::korvane::trader::books
