/*
 * Wraps a callback's record, error info and request number into one message and queues it on a
 * channel picked from the callback's name alone.
 */
#include "korvane/sessions/backtest/callback_router.h"

#include <string_view>
#include <utility>

#include "korvane/sessions/backtest/trader_backtest_api.h"

namespace velmora::korvane::backtest {

namespace {

// The reference is to the session's own channel pointer, so it must not outlive s.
const ChanPtr& route(const TraderBackTestApi& s, std::string_view name) {
  static constexpr std::string_view kOrderSide[] = {"OnRtnOrder", "OnErrRtnOrderAction",
                                                    "OnErrRtnOrderInsert", "OnRtnInstrumentStatus"};
  for (std::string_view n : kOrderSide)
    if (n == name) return s.OnRtnOrderqueue;
  if (name == "OnRtnTrade") return s.OnRtnTradequeue;
  // An unknown or misspelt name is not refused; it lands here among the answers.
  return s.sendOnRspqueue;
}

}  // namespace

void to_dict(TraderBackTestApi& s, kernel::RecordCopy rsp, kernel::RecordCopy prspinfo,
             std::optional<int> nRequestID, std::optional<bool> bIsLast, const std::string& reqfunc,
             kernel::CallbackContext kw) {
  route(s, reqfunc)
      ->put_native(kernel::callback_message(std::move(rsp), std::move(prspinfo), nRequestID, bIsLast,
                                          reqfunc, std::move(kw)));
}

}  // namespace velmora::korvane::backtest
