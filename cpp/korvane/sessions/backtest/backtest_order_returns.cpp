// The backtest's order-return consumer (`_checkOnRtnOrder`): the live order-return processing
// (rules/orders/order_returns.h) over the backtest's order book, for order returns and refused
// inserts and cancels that something hands it on `_OnRtnOrderqueue` (its router puts them
// there). The backtest starts no thread on it: its own orders fill at once and never return.
//
// Where it differs from the live consumer: a refused cancel is kept in `_CancelOrderDict`; an
// order return answers the insert or cancel the query sender has on the road, when that request
// is for this order, with the order on `_ReturnData` and its note on `_RoadOne`, once per order
// and kind; a backtest counts no order-behaviour statistics, has no other sessions whose orders it
// could see, and asks no front for funds and positions after a finished order (its books are
// its own).
#include <nanobind/nanobind.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/text.h"
#include "korvane/sessions/backtest/answer_outbox.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/answer_note.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/return_loop.h"
#include "korvane/rules/answers/events.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/orders/order_returns.h"

namespace velmora::korvane::backtest {

namespace {

using kernel::CallbackMessage;
using RspInfo = ctp::CThostFtdcRspInfoField;

class OrderReturns {
 public:
  explicit OrderReturns(TraderBackTestApi& s) : s_(s) {}

  void dispatch(const CallbackMessage& msg) {
    if (!msg.rsp) return;
    if (msg.reqfunc == "OnErrRtnOrderInsert" || msg.reqfunc == "OnErrRtnOrderAction")
      return refused(msg);
    if (msg.reqfunc == "OnRtnOrder") {
      if (const auto* rtn = msg.rsp.as<ctp::CThostFtdcOrderField>()) order_return(*rtn);
    }
  }

 private:
  void refused(const CallbackMessage& msg) {
    const RspInfo* info = msg.pRspInfo.as<RspInfo>();
    const std::string line =
        core::now_str() +
        trader::orders::error_return_text(msg.reqfunc, info ? info->ErrorMsg : std::string(),
                                          msg.rsp.repr()) +
        "\n";
    std::lock_guard lk(s_.ledger.data_lock);
    s_.log(line);
    const auto* action = msg.rsp.as<ctp::CThostFtdcOrderActionField>();
    if (!action) return;
    CancelRefusal r;
    static_cast<ctp::CThostFtdcOrderActionField&>(r) = *action;
    r.order_id = ledger::order_key(std::to_string(action->FrontID),
                                   std::to_string(action->SessionID), action->OrderRef);
    s_.queries.CancelOrderDict.set(r.order_id, r);  // a known order keeps its place
  }

  void order_return(const ctp::CThostFtdcOrderField& rtn) {
    trader::answers::OrdersEvent pushed;
    std::string order_id;
    {
      std::lock_guard lk(s_.ledger.data_lock);
      order_id = trader::orders::take_order_return(s_.ledger, rtn, s_.queries.FrontID.value_or(""),
                                                   s_.queries.SessionID.value_or(""))
                     .order_id;
      pushed.order.set(order_id, *s_.ledger.OrderDict.find(order_id));
    }
    kernel::put_text(s_.save_data_queue, "order");
    answer_request(order_id, pushed.order.find(order_id));
    BacktestOutbox(s_).push_event(std::move(pushed));
  }

  // The insert or cancel on the road that this return answers, the first time it does.
  void answer_request(const std::string& order_id, const ledger::OrderRecord* order) {
    std::optional<int> n = s_.queries.on_road();
    std::optional<core::NamedValues> kw = s_.queries.request(n);
    if (!kw || request_text(kw, "order_id") != order_id) return;
    std::optional<std::string> kind = request_text(kw, "reqfunc");
    std::set<std::string>* answered = kind == "OrderInsert"   ? &inserted_
                                      : kind == "OrderAction" ? &cancelled_
                                                              : nullptr;
    if (!answered || !answered->insert(order_id).second) return;
    trader::ledger::OrderedMap<ledger::OrderRecord> answer;
    answer.set(order_id, *order);
    s_.ReturnData->put_native(kernel::message(
        [answer = std::move(answer)] { return nanobind::object(kernel::to_python(answer)); }));
    kernel::post_answer_note(*s_.RoadOne, *n, true, std::nullopt);
  }

  TraderBackTestApi& s_;
  // The orders whose insert, and whose cancel, a return has answered.
  std::set<std::string> inserted_, cancelled_;
};

}  // namespace

void TraderBackTestApi::checkOnRtnOrder() {
  OrderReturns returns(*this);
  serve_returns(*OnRtnOrderqueue, [this, &returns](kernel::Item& item) {
    kernel::handle_order_item(
        item, [this](const std::string& line) { log(line); },
        [&returns](const CallbackMessage& msg) { returns.dispatch(msg); });
  });
}

}  // namespace velmora::korvane::backtest
