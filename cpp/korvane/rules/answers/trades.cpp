// The trade query answers: the trade book, trade.csv and the trade event;
// then the orders of the book take the trades that fill them.
#include <mutex>
#include <string>

#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/mirrors.h"
#include "korvane/rules/ledger/trade_keys.h"
#include "korvane/rules/ledger/trade_reach.h"
#include "korvane/rules/orders/trade_lookups.h"

namespace velmora::korvane::trader::answers {

using ledger::OrderRecord;
using ledger::TradeRecord;

namespace {

// Orders answered before their trades were in the book get their trades and
// fill price now; true when any order changed.
bool attach_to_orders(ledger::Ledger& books) {
  bool changed = false;
  books.OrderDict.update_each([&](const std::string&, OrderRecord& order) {
    if (order.OrderStatus == ctp::THOST_FTDC_OST_Unknown) return;
    bool had = order.trades_list && !order.trades_list->empty();
    orders::attach_trades(books, order);
    changed = changed || had || !order.trades_list->empty();
  });
  return changed;
}

}  // namespace

void on_trade(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcTradeField>();
  std::unique_lock lk(books.data_lock);
  // Its keyed records are never emptied: this only notes whose answer is coming in, so that a
  // step given up on answers cut short says that the book holds part of them.
  out.replaces_partial_load(a.nRequestID);
  if (r) {
    ctp::CThostFtdcTradeField answered = *r;
    if (answered.TradeType == '\0') answered.TradeType = ctp::THOST_FTDC_TRDT_Common;
    std::string id = ledger::trade_key(answered);
    TradeRecord rec;
    if (const TradeRecord* stored = books.TradeDict.find(id)) {
      rec = *stored;
    } else {
      rec.trade_id = id;
    }
    static_cast<ctp::CThostFtdcTradeField&>(rec) = answered;
    rec.FrontID_SessionID = out.front_session();
    if (ledger::read_trade_stamp(rec)) {
      books.TradeDict.set(id, std::move(rec));  // a known trade keeps its place
      // Whether its lots and its event are still due when its return comes.
      ledger::note_trade_load(books.trade_reach, id, a.seq,
                              out.trades_held_by_details(a.nRequestID));
    } else {
      // Filed, it would keep every later trade answer from sorting the book.
      out.log(core::now_str() + " -成交单" + id + "的成交日期或时间无法读取,未记入:" +
              answered.TradeDate + " " + answered.TradeTime + "\n");
    }
  }
  if (!a.bIsLast) return;
  out.log(core::now_str() + " -查询成交单成功\n", false);
  books.TradeData = ledger::in_time_order(ledger::trade_table(books.TradeDict));
  if (!books.TradeDict.empty())
    out.push_event(TradesEvent{{}, ledger::keyed_shares_of(books.TradeDict)});
  ledger::PendingWrite file =
      ledger::PendingWrite::of(books.files, a.files.tradefile, books.TradeData);
  lk.unlock();
  file.run(books.files);
  // The orders take their trades only once the trade file is written, as they always have.
  lk.lock();
  if (!attach_to_orders(books)) return;
  file = rebuild_orders(books, a.files);
  lk.unlock();
  file.run(books.files);
}

}  // namespace velmora::korvane::trader::answers
