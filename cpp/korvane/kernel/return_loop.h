// The frame of a trading session's return consumers (order returns, trade returns): what each
// reads, how it holds its input back until the login, and the stop item "exception", which ends
// it in every state of the session.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/export.h"
#include "korvane/kernel/callback_message.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/login_wait.h"

namespace velmora::korvane::kernel {

struct ReturnLoop {
  const std::atomic<bool>& is_login;
  const LoginBell& bell;  // the session's, rung as it logs in and as it goes
  // True once no login will follow (the session's API released, or the session closing).
  std::function<bool()> gone;
  linkwell::ThreadChan& chan;
  // What the consumer does with one item, once the session is logged in.
  std::function<void(Item&)> handle;
  // What it does while its channel is empty and the session is logged in; true while it has
  // work left (then it is called again every parked_trade_retry). May be empty.
  std::function<bool()> idle;
  // Called as each item is taken, before the look at the login; empty but in tests, which drop
  // the login there.
  std::function<void()> taken;
};

// The loop: the returns held while logged out first, then the channel. An item taken while logged
// out waits in hand for the login, the items behind it are gathered in order, and a stop item
// among them ends the loop at once.
VELMORA_API void serve_returns(const ReturnLoop& loop);

// One item of the order-return channel: a routed callback message goes to dispatch. Anything
// else is logged and passed over, and so is a message whose handling fails: one bad return must
// not stop the returns behind it. log writes a line to the session's log.
VELMORA_API void handle_order_item(Item& item, const std::function<void(const std::string&)>& log,
                                   const std::function<void(const CallbackMessage&)>& dispatch);

}  // namespace velmora::korvane::kernel
