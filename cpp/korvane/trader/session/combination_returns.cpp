// The exchange's verdict on a combination action, written to the log.
#include <mutex>
#include <string>

#include "core/text.h"
#include "korvane/trader/session/callback_message.h"
#include "korvane/trader/session/order_returns.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

void handle_comb_action(TraderApi& s, const CallbackMessage& msg) {
  std::lock_guard lk(s.ledger.data_lock);
  s.log(core::now_str() + " -OnRtnCombAction申请组合回报:" + msg.rsp.repr() + "\n");
}

}  // namespace velmora::korvane::trader
