#include "korvane/desk/return_loop.h"

#include <chrono>
#include <deque>
#include <thread>
#include <utility>

#include "core/settings.h"

namespace velmora::korvane::desk {

namespace {

void nap(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Gathers the items of chan into held while the session is logged out; false when the stop item
// came.
bool hold_until_login(const ReturnSession& s, const ChanPtr& chan, std::deque<Item>& held) {
  while (!s.is_login && !s.gone()) {
    while (!chan->chan().empty()) {
      Item item = chan->chan().get();
      if (is_text(item, "exception")) return false;
      held.push_back(std::move(item));
    }
    nap(core::settings().login_poll);
  }
  return true;
}

Item next_return(const ReturnSession& s, const ChanPtr& chan, std::deque<Item>& held,
                 const IdleHandler& idle) {
  if (!held.empty()) {
    Item item = std::move(held.front());
    held.pop_front();
    return item;
  }
  if (!idle) return chan->chan().get();
  // The idle work only while nothing waits: the handler does it before each item anyway.
  if (auto item = chan->chan().get_until(linkwell::Clock::now())) return std::move(*item);
  // Logged out, the work left stays as it was last found: it is retried after the login.
  for (bool pending = true; pending;) {
    if (s.is_login) pending = idle();
    if (!pending) break;
    auto item =
        chan->chan().get_until(linkwell::deadline_after(core::settings().parked_trade_retry));
    if (item) return std::move(*item);
  }
  return chan->chan().get();
}

}  // namespace

void serve_returns(const ReturnSession& s, const ChanPtr& chan, const ReturnHandler& handle,
                   const IdleHandler& idle) {
  std::deque<Item> held;
  if (!hold_until_login(s, chan, held)) return;
  for (;;) {
    Item item = next_return(s, chan, held, idle);
    if (is_text(item, "exception")) return;
    if (!hold_until_login(s, chan, held)) return;
    if (handle && s.is_login) handle(item);
  }
}

}  // namespace velmora::korvane::desk
