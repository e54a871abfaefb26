// Connection events of the trading front, handled on the API's callback thread
// in a few short steps, and the watchdog of the first connection. Release waits
// for that thread, so it never waits for data_lock once the API is released:
// its lines are queued for the log.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/kernel/answer_note.h"
#include "korvane/kernel/foundation_use.h"
#include "korvane/kernel/lock_wait.h"
#include "korvane/sessions/live/live_query_sender.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {
std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}
}  // namespace

// Every connection restarts the start-up chain: logged out, the books that the
// chain reloads emptied, authentication queued.
void TraderApi::OnFrontConnected() {
  is_login = false;
  log_soon(core::now_str() + " --交易地址连接成功,网络完成3次握手最低延时: " + fixed3(lat) +
           " ms,等待身份认证\n");
  // Releases the watchdog if it is still waiting for the first connection.
  TimeFrequency->chan().clear();
  // The connection that ends here, read as every other reader reads it.
  const int ended = current_generation();
  // A Release waits for this thread, and a user may hold data_lock meanwhile: once released, the
  // books of a connection that will never log in stay as they are.
  if (!kernel::take_unless(ledger.data_lock, [this] { return released(); })) return;
  {
    std::lock_guard lk(ledger.data_lock, std::adopt_lock);
    // This thread alone starts generations and routes the returns: both counts are as they stand.
    ledger.clear_connection_books(ended, order_side_routed);
    // An order return is older than this connection's own order load only: a lost connection's
    // load dated a book emptied here.
    orders_seq = 0;
    ComTradeID = 0;
  }
  // The chain of this connection; requests still queued for an earlier one
  // are not sent on it.
  auto kw = std::make_shared<Request>();
  kw->connection = next_generation();
  sendreq("ReqAuthenticate", kw);
  Disconnected = false;
}

// An outage is logged once; the query waiting for its answers is given up.
void TraderApi::OnFrontDisconnected(int nReason) {
  // The start-up requests of the lost connection stay unsent: the front
  // would take them on the next connection before its authentication.
  const int generation = next_generation();
  if (!Disconnected) {
    // The front may report a code the table does not know; the outage is
    // logged all the same.
    std::string reason = disconnect_reason(nReason).value_or("未知原因");
    log_soon(core::now_str() + " -交易连接失败,错误原因:" + std::to_string(nReason) + "-" + reason +
             "\n");
  }
  is_login = false;
  Disconnected = true;
  wake_trade_waits();
  // The queries queued behind the one on the road wait for the next login.
  lost_front(*this, generation, true);
  std::optional<int> last;
  {
    std::lock_guard lk(nRequestID_req_lock);
    last = nRequestID_req;
  }
  if (last && ReqID.on_road(*last)) kernel::post_disconnected(*RoadOne, *last);
}

int TraderApi::next_generation() {
  std::lock_guard lk(front_lock);
  return ++front_generation;
}

int TraderApi::current_generation() {
  std::lock_guard lk(front_lock);
  return front_generation;
}

// Waits for the first connection to empty the flow controller's full slot.
void TraderApi::init_notify() {
  try {
    auto token = token_message();
    if (TimeFrequency->put_native(token,
                                  linkwell::deadline_after(core::settings().connect_watchdog)))
      return;
  } catch (const std::exception&) {
    // Any failure of the put counts as no connection.
  }
  // Written once, by the supervisor, as the report that shuts the session down.
  put_text(exception_queue, core::now_str() + " -交易连接超时,请检查网络\n");
}

}  // namespace velmora::korvane::trader
