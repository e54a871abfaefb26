// The order query answers: the order book with each order's trades and fill
// price, order.csv, and the order event.
#include <mutex>
#include <string>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/books/keys.h"
#include "korvane/trader/books/order_trades.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/books/tables.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

namespace nb = nanobind;

void rebuild_orders(TraderApi& api, const BookFiles& files) {
  api.OrderData.clear();
  for (const auto& [k, r] : api.OrderDict) api.OrderData.push_back(r);
  write_csv(files.orderfile, api.OrderData);
}

void on_order(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcOrderField>();
  std::lock_guard lk(api.data_lock);
  if (r) {
    std::string id = order_key(*r);
    OrderRecord* stored = api.OrderDict.find(id);
    if (stored) {
      static_cast<ctp::CThostFtdcOrderField&>(*stored) = *r;
    } else {
      OrderRecord rec;
      static_cast<ctp::CThostFtdcOrderField&>(rec) = *r;
      rec.order_id = id;
      stored = &api.OrderDict.set(id, std::move(rec));
    }
    if (r->OrderStatus != 'a') attach_trades(api, *stored);
  }
  if (!a.bIsLast) return;
  api.log(core::now_str() + " -查询委托单成功\n", false);
  if (!api.OrderDict.empty()) push_event(api, book_event("order", api.OrderDict));
  rebuild_orders(api, a.files);
}

}  // namespace velmora::korvane::trader::books
