// The quote snapshot answers: the snapshot book, the quote channel and the
// caller that waits for the snapshot.
#include <ctime>
#include <mutex>
#include <string>

#include "core/text.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/rules/market/completion.h"

namespace velmora::korvane::trader::answers {

using ledger::InstrumentRecord;
using ledger::QuoteRecord;

namespace {

RspInfo failed(const char* why) {
  RspInfo info;
  info.ErrorID = 1;
  info.ErrorMsg = why;
  return info;
}

}  // namespace

void on_depth_market_data(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcDepthMarketDataField>();
  if (!r) return;
  const AnswerTerms terms = out.terms();
  QuoteRecord q;
  static_cast<ctp::CThostFtdcDepthMarketDataField&>(q) = *r;
  // The last answer is told to the user, as received when it is not the one asked for.
  if (!out.local_req(a.nRequestID)) {
    if (a.bIsLast) out.push_snapshot(q);
    return;
  }
  std::optional<std::string> wanted = out.request_text(a.nRequestID, "InstrumentID");
  if (!wanted || *wanted != r->InstrumentID) {
    // The caller asked for another instrument: it must learn of a failure
    // rather than of a success with nothing to read.
    if (a.bIsLast) {
      a.note_info = failed("行情快照合约不符");
      out.push_snapshot(q);
    }
    return;
  }
  if (terms.clear_unbacked_prices) market::volume_zero(q);
  {
    std::lock_guard lk(books.data_lock);
    const InstrumentRecord* ins = books.ProductPropertyDict.find(q.InstrumentID);
    if (!ins) {
      // The instrument book was reloaded since the query was sent: the
      // snapshot cannot be completed, and its caller learns of a failure.
      out.log(core::now_str() + " -行情快照的合约不在合约表中,已跳过:" + q.InstrumentID + "\n");
      if (a.bIsLast) a.note_info = failed("行情快照合约不在合约表中");
      return;
    }
    // A snapshot is measured by its own instrument record, a spread's too.
    market::complete_quote(q, *ins, *ins, books.TradingDay.value_or(""), std::time(nullptr));
    books.DepthMarketData.set(q.InstrumentID, q);
    if (terms.snapshot_into_quotes) books.Quote.set(q.InstrumentID, q);
  }
  out.put_quote(q);
  if (a.bIsLast) out.push_snapshot(q);
  if (!out.no_back(a.nRequestID)) out.hand_back(a.nRequestID, std::move(q));
}

}  // namespace velmora::korvane::trader::answers
