/*
 * Packs one callback's records, flags and context into a message and puts it on one of three
 * session channels, chosen by the callback's name alone.
 */
#include "korvane/backtest/callback_router.h"

#include <memory>
#include <string_view>
#include <utility>

#include "korvane/backtest/trader_backtest_api.h"

namespace velmora::korvane::backtest {

namespace {

// Names are compared whole and by case. A name that matches nothing here, every query answer
// included, falls through to sendOnRspqueue, so a new callback lands there unless it is listed.
const ChanPtr& route(const TraderBackTestApi& s, std::string_view name) {
  static constexpr std::string_view kOrderSide[] = {"OnRtnOrder", "OnErrRtnOrderAction",
                                                    "OnErrRtnOrderInsert", "OnRtnInstrumentStatus"};
  for (std::string_view n : kOrderSide)
    if (n == name) return s.OnRtnOrderqueue;
  if (name == "OnRtnTrade") return s.OnRtnTradequeue;
  return s.sendOnRspqueue;
}

}  // namespace

void to_dict(TraderBackTestApi& s, desk::RecordCopy rsp, desk::RecordCopy prspinfo,
             std::optional<int> nRequestID, std::optional<bool> bIsLast, const std::string& reqfunc,
             desk::CallbackContext kw) {
  auto msg = std::make_shared<desk::CallbackMessage>();
  msg->rsp = std::move(rsp);
  msg->pRspInfo = std::move(prspinfo);
  msg->nRequestID = nRequestID;
  msg->bIsLast = bIsLast;
  msg->reqfunc = reqfunc;
  msg->kw = std::move(kw);
  // The message is complete before it is handed over, and the move leaves no reference to it here.
  route(s, reqfunc)->put_native(std::move(msg));
}

}  // namespace velmora::korvane::backtest
