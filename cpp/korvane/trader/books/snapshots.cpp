// The quote snapshot answers: the snapshot book, the quote channel and the
// caller that waits for the snapshot.
#include <cmath>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>

#include "korvane/trader/books/answer.h"
#include "korvane/trader/market/calendar.h"

namespace velmora::korvane::trader::books {

using ledger::InstrumentRecord;
using ledger::QuoteRecord;

namespace {

// No trade yet: no day prices; a book level without volume has no price.
void volume_zero(ctp::CThostFtdcDepthMarketDataField& q) {
  if (q.Volume == 0) {
    q.LastPrice = q.AveragePrice = q.OpenPrice = q.ClosePrice = q.HighestPrice = q.LowestPrice =
        q.Turnover = NAN;
  }
  double* bid[] = {&q.BidPrice1, &q.BidPrice2, &q.BidPrice3, &q.BidPrice4, &q.BidPrice5};
  double* ask[] = {&q.AskPrice1, &q.AskPrice2, &q.AskPrice3, &q.AskPrice4, &q.AskPrice5};
  const int bidv[] = {q.BidVolume1, q.BidVolume2, q.BidVolume3, q.BidVolume4, q.BidVolume5};
  const int askv[] = {q.AskVolume1, q.AskVolume2, q.AskVolume3, q.AskVolume4, q.AskVolume5};
  for (int i = 0; i < 5; ++i) {
    if (bidv[i] == 0) *bid[i] = NAN;
    if (askv[i] == 0) *ask[i] = NAN;
  }
}

const char* ins_class_of(const InstrumentRecord& ins) {
  if (ins.OptionsType == '1') return "CALL";
  if (ins.OptionsType == '2') return "PUT";
  if (ins.ProductClass == '3') return "COMB";
  return "FUTURE";
}

RspInfo not_the_instrument() {
  RspInfo info;
  info.ErrorID = 1;
  info.ErrorMsg = "行情快照合约不符";
  return info;
}

}  // namespace

void on_depth_market_data(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcDepthMarketDataField>();
  if (!r) return;
  if (!out.local_req(a.nRequestID)) return;
  std::optional<std::string> wanted = out.request_text(a.nRequestID, "InstrumentID");
  if (!wanted || *wanted != r->InstrumentID) {
    // The caller asked for another instrument: it must learn of a failure
    // rather than of a success with nothing to read.
    if (a.bIsLast) a.note_info = not_the_instrument();
    return;
  }
  QuoteRecord q;
  static_cast<ctp::CThostFtdcDepthMarketDataField&>(q) = *r;
  volume_zero(q);
  const std::time_t now = std::time(nullptr);
  {
    std::lock_guard lk(books.data_lock);
    const InstrumentRecord* ins = books.ProductPropertyDict.find(q.InstrumentID);
    if (!ins) throw std::runtime_error("行情快照的合约不在合约表中:" + q.InstrumentID);
    if (q.Volume == 0 || q.Turnover == 0.0) {
      q.AveragePrice = NAN;
    } else if (q.ExchangeID == "CZCE") {
      q.AveragePrice = q.Turnover / q.Volume;
    } else {
      q.AveragePrice = q.Turnover / q.Volume / ins->VolumeMultiple;
    }
    q.TradingDay = books.TradingDay.value_or("");
    q.price_decs = market::price_decimals(ins->PriceTick);
    q.ins_class = ins_class_of(*ins);
  }
  q.ActionDay = market::today_digits(now);
  if (q.UpdateTime.empty()) q.UpdateTime = market::clock_text(now);
  {
    std::lock_guard lk(books.data_lock);
    books.DepthMarketData.set(q.InstrumentID, q);
  }
  out.put_quote(q);
  if (!out.no_back(a.nRequestID)) out.hand_back(a.nRequestID, std::move(q));
}

}  // namespace velmora::korvane::trader::books
