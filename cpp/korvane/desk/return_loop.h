// The loop of a session's return consumers (order returns, trade returns): what each reads, when
// it holds its input back until the login, and the stop item "exception", which ends it in every
// state of the session (a session shut down while logged out must not leave threads waiting for
// a login that never comes).
#pragma once

#include <atomic>
#include <functional>

#include "korvane/desk/channels.h"

namespace velmora::korvane::desk {

// The session a consumer serves: its login flag, and whether a login may still come (false once
// its API is released or it is closing).
struct ReturnSession {
  const std::atomic<bool>& is_login;
  std::function<bool()> gone;
};

// What a consumer does with one item, once the session is logged in.
using ReturnHandler = std::function<void(Item&)>;
// What it does while its channel is empty and the session is logged in; true while it has work
// left (then it is called again every parked_trade_retry).
using IdleHandler = std::function<bool()>;

// Serves chan until the stop item: the items held back while logged out first, then the channel.
// While the session is logged out the items are gathered once per login_poll, in the order they
// came, and handled after the login: putting a taken item back at the end of the channel would
// let a fill overtake the acceptance of its order. GIL not held.
void serve_returns(const ReturnSession& s, const ChanPtr& chan, const ReturnHandler& handle = {},
                   const IdleHandler& idle = {});

}  // namespace velmora::korvane::desk
