// The order query answers: the order book with each order's trades and fill
// price, order.csv, and the order event.
#include <mutex>
#include <string>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/ledger/keys.h"
#include "korvane/trader/books/order_trades.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/books/tables.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

namespace nb = nanobind;
using ledger::OrderRecord;

// The caller holds data_lock, since the book is walked and the mirror replaced without locking
// here.
void rebuild_orders(TraderApi& api, const BookFiles& files) {
  api.ledger.OrderData.clear();
  for (const auto& [k, r] : api.ledger.OrderDict) api.ledger.OrderData.push_back(r);
  write_csv(files.orderfile, api.ledger.OrderData);
}

void on_order(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcOrderField>();
  std::lock_guard lk(api.ledger.data_lock);
  if (r) {
    std::string id = ledger::order_key(*r);
    ledger::OrderBook& book = api.ledger.OrderDict;
    // A new order is stored with its order_id first, because attach_trades finds the order in the
    // book by that id.
    if (!book.contains(id)) {
      OrderRecord rec;
      rec.order_id = id;
      book.set(id, std::move(rec));
    }
    book.update(id, [&](OrderRecord& stored) {
      static_cast<ctp::CThostFtdcOrderField&>(stored) = *r;
      // The CTP fields are assigned before this call, which reads the volume and instrument from
      // them. With status 'a' the order keeps the trades and fill it had.
      if (r->OrderStatus != 'a') attach_trades(api.ledger, stored);
    });
  }
  // Earlier answers only fill the book; the last one, even without a record, rewrites the mirror
  // and the file.
  if (!a.bIsLast) return;
  api.log(core::now_str() + " -查询委托单成功\n", false);
  if (!api.ledger.OrderDict.empty()) push_event(api, book_event("order", api.ledger.OrderDict.entries()));
  rebuild_orders(api, a.files);
}

}  // namespace velmora::korvane::trader::books
