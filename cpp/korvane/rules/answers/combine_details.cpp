// The combination-detail answers: the combination-detail book, the
// combination counter and positioncombine.csv.
#include <mutex>
#include <string>
#include <vector>

#include "core/text.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/mirrors.h"

namespace velmora::korvane::trader::answers {

using ledger::CombineDetailRecord;

void on_combine_detail(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<CombineDetailRecord>();
  {
    std::unique_lock lk(books.data_lock);
    // What an earlier query of the start-up's step put in goes: this answer holds it all.
    if (out.replaces_partial_load(a.nRequestID)) books.PositionCombineDetailDict.clear();
    if (r) {
      books.PositionCombineDetailDict.set(ledger::mk_combin(*r),
                                          *r);  // a known leg keeps its place
      if (std::optional<long long> n = ledger::blank_free_number(r->ComTradeID))
        out.raise_com_trade_id(*n);
    }
    if (!a.bIsLast) return;
    if (books.PositionCombineDetailDict.empty()) {
      // No combinations left: the table and the file say so, instead of
      // showing those of an earlier connection.
      books.PositionCombineDetailData.clear();
      if (out.terms().empty_books_written)
        ledger::write_after(lk, a.files.positioncombinfile, books.PositionCombineDetailData);
      return;
    }
  }
  if (out.is_logged_in() && r) {
    auto [first, second] = ledger::spread_legs(r->CombInstrumentID);
    std::vector<std::string> ids{r->CombInstrumentID, first, second};
    for (const std::string& id : ids) out.refresh_position(id);
    if (std::optional<Event> pos = position_event(books, &ids)) out.push_event(std::move(*pos));
  }
  std::unique_lock lk(books.data_lock);
  out.log(core::now_str() + " -查询账户组合持仓明细成功\n", false);
  books.PositionCombineDetailData = ledger::sorted_combines(books.PositionCombineDetailDict);
  ledger::write_after(lk, a.files.positioncombinfile, books.PositionCombineDetailData);
}

}  // namespace velmora::korvane::trader::answers
