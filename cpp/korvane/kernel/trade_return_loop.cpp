#include "korvane/kernel/trade_return_loop.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "core/span.h"
#include "core/text.h"
#include "ctp/records/orders.h"
#include "korvane/kernel/callback_message.h"

namespace velmora::korvane::kernel {

namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

TradeConsumer::TradeConsumer(trader::ledger::Ledger& books, trader::fills::TradeDesk& desk,
                             trader::fills::ReturnRules rules)
    : desk_(desk), returns_(books, desk, rules) {}

void TradeConsumer::handle(Item& item) {
  const double receipt = now_seconds();
  auto msg = std::dynamic_pointer_cast<const CallbackMessage>(item.native());
  if (!msg) {
    desk_.log(core::now_str() + " -成交回报队列收到非回调消息,已忽略:" + item_text(item) + "\n",
              true);
    return;
  }
  const auto* rtn = msg->rsp.as<ctp::CThostFtdcTradeField>();
  if (!rtn) {
    desk_.log(core::now_str() + " -成交回报队列收到非成交记录,已忽略:" + msg->rsp.repr() + "\n",
              true);
    return;
  }
  try {
    drop_reflected();
    trader::ledger::TradeRecord t;
    static_cast<ctp::CThostFtdcTradeField&>(t) = *rtn;
    // A return that the position books loaded from the exchange hold is booked no more, only
    // told. One that waited its whole hold for a load on its way is taken as held by it: that
    // load judges it.
    if (desk_.await_detail_load(msg->seq, *rtn, msg->routed))
      return returns_.take_unjudged(std::move(t), true, receipt, msg->seq);
    const trader::fills::DetailLoad load = desk_.detail_load();
    switch (returns_.held(load, msg->seq, t)) {
      case trader::fills::Held::yes:
        return returns_.take_reflected(std::move(t), receipt, msg->seq);
      case trader::fills::Held::unknown:
        desk_.reload_details();
        return returns_.take_unjudged(std::move(t), load.once_logged_in, receipt, msg->seq);
      case trader::fills::Held::no:
        break;
    }
    // Both waits, for the order returns delivered before it and for its order, end a set time
    // after the front delivered the trade: a trade taken late, behind others that waited, waits
    // no longer for it.
    const auto deadline = msg->routed + core::span_of(desk_.order_wait());
    desk_.await_order_returns(msg->orders_before, deadline);
    returns_.take(std::move(t), receipt, msg->seq, deadline);
  } catch (const std::exception& e) {
    desk_.log(core::now_str() + " -成交回报处理出错,已跳过:" + e.what() +
                  ",回报:" + msg->rsp.repr() + "\n",
              true);
  }
}

bool TradeConsumer::retry() {
  try {
    drop_reflected();
    return returns_.retry_parked();
  } catch (const std::exception& e) {
    desk_.log(core::now_str() + " -暂存成交回报记账出错:" + std::string(e.what()) + "\n", true);
    return returns_.parked() > 0;
  }
}

void TradeConsumer::settle() {
  if (returns_.parked() == 0) return;
  const auto deadline = std::chrono::steady_clock::now() + core::span_of(desk_.order_wait());
  if (desk_.await_last_orders(deadline)) retry();
}

void TradeConsumer::drop_reflected() { returns_.forget_parked(desk_.detail_load()); }

}  // namespace velmora::korvane::kernel
