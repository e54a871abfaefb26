// The order query answers: the order book with each order's trades and fill
// price, order.csv, and the order event.
#include <mutex>
#include <string>
#include <vector>

#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/mirrors.h"
#include "korvane/rules/orders/order_returns.h"
#include "korvane/rules/orders/trade_lookups.h"

namespace velmora::korvane::trader::answers {

using ledger::OrderRecord;

ledger::PendingWrite rebuild_orders(ledger::Ledger& books, const BookFiles& files) {
  books.OrderData = ledger::order_table(books.OrderDict);
  return ledger::PendingWrite::of(books.files, files.orderfile, books.OrderData);
}

void on_order(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcOrderField>();
  std::unique_lock lk(books.data_lock);
  // An answer of a connection lost since tells of the orders as they stood before the drop, and
  // the book it would go into is the next connection's, emptied for that one's own load: an order
  // cancelled since would show working again. Decided under data_lock, under which the next
  // connection empties the book.
  if (out.of_lost_connection()) {
    if (a.bIsLast)
      out.log(core::now_str() + " -查询委托单的响应属于已断开的连接,未载入委托单簿\n", false);
    return;
  }
  // Its keyed records are never emptied: this only notes whose answer is coming in, so that a
  // step given up on answers cut short says that the book holds part of them.
  out.replaces_partial_load(a.nRequestID);
  if (r) {
    const std::string id = ledger::order_key(*r);
    const OrderRecord* held = books.OrderDict.find(id);
    if (!held) {
      OrderRecord rec;
      rec.order_id = id;
      books.OrderDict.set(id, std::move(rec));
    }
    // A known order keeps its place, its id and what the book added to it; a return that came
    // meanwhile and moved it further on keeps what it said.
    if (!held || !orders::behind_book(*held, *r)) {
      books.OrderDict.update(id, [&](OrderRecord& stored) {
        static_cast<ctp::CThostFtdcOrderField&>(stored) = *r;
        if (r->OrderStatus != ctp::THOST_FTDC_OST_Unknown) orders::attach_trades(books, stored);
      });
    }
  }
  if (!a.bIsLast) return;
  // The order book is whole again once the start-up's own load of the connection now up is in
  // (a lost connection's load leaves it to the next connection's). The sent orders it lacks are
  // named once the lost connection's returns are booked, which may be after the next login.
  std::vector<OrderRecord> gone;
  if (out.reloads_orders(a.nRequestID)) {
    books.orders_reload_done();
    books.sent.reload_in(books.OrderDict);
    gone = orders::take_not_reloaded(books, out.order_returns_booked());
  }
  out.log(core::now_str() + " -查询委托单成功\n", false);
  for (const OrderRecord& o : gone) out.log(core::now_str() + orders::not_reloaded_text(o) + "\n");
  if (!books.OrderDict.empty())
    out.push_event(OrdersEvent{{}, ledger::keyed_shares_of(books.OrderDict)});
  const bool written = !books.OrderDict.empty() || out.terms().empty_books_written;
  ledger::PendingWrite file = rebuild_orders(books, a.files);
  lk.unlock();
  if (written) file.run(books.files);
}

}  // namespace velmora::korvane::trader::answers
