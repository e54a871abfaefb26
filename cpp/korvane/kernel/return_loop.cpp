#include "korvane/kernel/return_loop.h"

#include <deque>
#include <exception>
#include <memory>
#include <utility>

#include "core/settings.h"
#include "core/text.h"

namespace velmora::korvane::kernel {

namespace {

// While the session is logged out the returns are gathered at each look at the login, in the order
// they came, and handled once it logs in: putting a taken item back at the end of the channel
// would let a fill overtake the acceptance of its order. The stop item still ends the loop. Returns
// false when the stop item came.
bool hold_until_login(const ReturnLoop& loop, std::deque<Item>& held) {
  while (!loop.is_login && !loop.gone()) {
    while (!loop.chan.chan().empty()) {
      Item item = loop.chan.chan().get();
      if (is_text(item, "exception")) return false;
      held.push_back(std::move(item));
    }
    loop.bell.pause(loop.is_login, loop.gone);
  }
  return true;
}

Item next_return(const ReturnLoop& loop, std::deque<Item>& held) {
  if (!held.empty()) {
    Item item = std::move(held.front());
    held.pop_front();
    return item;
  }
  linkwell::Chan<Item>& chan = loop.chan.chan();
  if (!loop.idle) return chan.get();
  // The idle work only while nothing waits: the handler does it before each item anyway.
  if (auto item = chan.get_until(linkwell::Clock::now())) return std::move(*item);
  // Logged out, the work left stays as it was last found: it is retried after the login.
  for (bool pending = true; pending;) {
    if (loop.is_login) pending = loop.idle();
    if (!pending) break;
    auto item = chan.get_until(linkwell::deadline_after(core::settings().parked_trade_retry));
    if (item) return std::move(*item);
  }
  return chan.get();
}

}  // namespace

void serve_returns(const ReturnLoop& loop) {
  std::deque<Item> held;
  for (;;) {
    if (!hold_until_login(loop, held)) return;
    Item item = next_return(loop, held);
    if (is_text(item, "exception")) return;
    if (loop.taken) loop.taken();
    // One look at the login decides: handled now, or held for the next login ahead of the
    // returns behind it (passed over when no login follows). Looking twice would lose a return
    // whose session dropped between the looks: neither handled nor held.
    if (loop.is_login) {
      if (loop.handle) loop.handle(item);
    } else if (!loop.gone()) {
      held.push_front(std::move(item));
    }
  }
}

void handle_order_item(Item& item, const std::function<void(const std::string&)>& log,
                       const std::function<void(const CallbackMessage&)>& dispatch) {
  auto msg = std::dynamic_pointer_cast<const CallbackMessage>(item.native());
  if (!msg) {
    log(core::now_str() + " -委托回报队列收到非回调消息,已忽略:" + item_text(item) + "\n");
    return;
  }
  try {
    dispatch(*msg);
  } catch (const std::exception& e) {
    log(core::now_str() + " -" + msg->reqfunc + "回报处理出错,已跳过:" + e.what() +
        ",回报:" + msg->rsp.repr() + "\n");
  }
}

}  // namespace velmora::korvane::kernel
