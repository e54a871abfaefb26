// Ending a session. Once its API is released no request can reach the front,
// so nothing its workers do is of use any more: Release, the end of the
// session's Python object and the interpreter's exit all stop every worker and
// wait for it. The API is released first, so no request reaches it while the
// threads wind down.
#include <nanobind/nanobind.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

std::vector<WorkerPtr> TraderApi::workers() const {
  return {sendreqqry, sendreqqry_order, sendrsp,      sendOnRtnOrder, sendOnRtnTrade, newquote,
          init_queue, exception,        reqoperation, orderoperation, savedata};
}

void TraderApi::stop_all_workers() {
  if (stops_put_.exchange(true)) return;
  closing_ = true;  // the supervisor takes its stop item for no failure
  // The watchdog's put goes through; a query waiting for its answers gives up;
  // requests not sent yet never will be (their callers are let go as the
  // senders end), so none of them waits for the flow controller first.
  TimeFrequency->chan().clear();
  put_text(RoadOne, "Disconnected");
  sendReqQryqueue->chan().clear();
  sendReqQryqueue_order->chan().clear();
  for (const ChanPtr& c : {sendReqQryqueue, sendReqQryqueue_order, sendOnRspqueue, OnRtnOrderqueue,
                           OnRtnTradequeue, save_data_queue, exception_queue})
    put_text(c, "exception");
  // The user's channels get a stop item only while their reader runs: the
  // channel may serve another session afterwards.
  if (newquote && newquote->is_alive()) put_user_stop(quote_queue);
  if (reqoperation && reqoperation->is_alive()) put_user_stop(Reqqueue);
  if (orderoperation && orderoperation->is_alive()) put_user_stop(Orderqueue);
}

bool TraderApi::close() {
  release_api();
  stop_all_workers();
  const std::vector<WorkerPtr> all = workers();
  for (const WorkerPtr& w : all)
    if (w && w->on_this_thread()) return false;
  bool ended = true;
  const double wait = core::settings().close_join_timeout;
  for (const WorkerPtr& w : all)
    if (w && !w->join(wait)) ended = false;
  return ended;
}

void TraderApi::Release() {
  if (close()) {
    // Nothing of the session runs any more: its Python object goes with the
    // user's last reference.
    std::lock_guard lk(release_lock_);
    keep_alive.reset();
    return;
  }
  // A reader still held in a user's channel keeps the session, and its
  // Python object, alive.
  if (const std::optional<std::string> running = still_running(workers()))
    log(core::now_str() + " -交易接口已释放,线程仍在运行:" + *running + "\n");
}

void TraderApi::let_go() {
  // The caller's objects go now, while the interpreter can still take them.
  for (linkwell::PyRef* r : {&FTDmaxsize, &Reqqueue, &Orderqueue, &Notify, &MarketDataqueue,
                             &Subscribequeue, &quote_queue, &VMexception_queue})
    r->reset();
  keep_alive.reset();  // may destroy the session
}

}  // namespace velmora::korvane::trader
