// cancel_order: asks the exchange to cancel one working order. It does not wait for the
// exchange: the cancellation, or its refusal, comes back later as an order return.
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/rules/entry/entry_request.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/sessions/live/entry_messages.h"
#include "korvane/sessions/live/live_order_entry.h"
#include "korvane/sessions/live/live_order_port.h"
#include "korvane/sessions/live/order_sender.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

constexpr std::string_view kCancelLabel = "撤单";

// All traded, part traded and no longer queueing, not traded and no longer queueing, cancelled.
bool finished(char OrderStatus) {
  return OrderStatus == ctp::THOST_FTDC_OST_AllTraded ||
         OrderStatus == ctp::THOST_FTDC_OST_PartTradedNotQueueing ||
         OrderStatus == ctp::THOST_FTDC_OST_NoTradeNotQueueing ||
         OrderStatus == ctp::THOST_FTDC_OST_Canceled;
}

}  // namespace

EntryResult cancel_order(TraderApi& s, core::NamedValues& i, const core::UnfitValues& unfit) {
  try {
    if (auto r = entry::refuse_bad_text(kCancelLabel, entry::cancel_keys, unfit))
      return {std::nullopt, refuse(s, i, *r)};
    if (auto r = entry::missing_read_key(kCancelLabel, entry::cancel_keys, i))
      return {std::nullopt, refuse(s, i, *r)};
    const entry::Memo memo = entry::read_memo(i, unfit);
    if (memo == entry::Memo::Refused)
      return {std::nullopt, refuse(s, i, entry::bad_parameter(kCancelLabel))};
    const std::string* order_id = i.text("order_id");
    std::optional<ledger::OrderRecord> order;
    if (order_id) {
      std::lock_guard lk(s.ledger.data_lock);
      book_sent_inserts(s);
      if (const ledger::OrderRecord* o = s.ledger.OrderDict.find(*order_id)) order = *o;
    }
    if (!order)
      return {std::nullopt, refuse(s, i, entry::Refusal{" -撤单失败,委托单不存在", ",参数:"})};
    if (finished(order->OrderStatus))
      return {std::nullopt, refuse(s, i, entry::Refusal{" -委托单已结束,不可重复撤单", ",参数:"})};
    i.set("InstrumentID", order->InstrumentID);
    i.set("ExchangeID", order->ExchangeID);
    i.set("OrderSysID", order->OrderSysID);
    i.set("wait_return", true);
    return submit(s, i, "ReqOrderAction", {kCancelLabel, "请检查委托单"},
                  memo == entry::Memo::Mark);
  } catch (const std::exception& e) {
    return {std::nullopt, refuse(s, i, entry::failed_with(kCancelLabel, e.what()))};
  }
}

VELMORA_OPERATION(Orders, "cancel_order", [](TraderApi& s, requests::OpCall& c) {
  return cancel_order(s, c.request, c.unfit).reply();
});

}  // namespace velmora::korvane::trader
