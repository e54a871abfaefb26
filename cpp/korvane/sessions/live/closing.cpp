// Ending a session. Once its API is released no request can reach the front,
// so nothing its workers do is of use any more: Release, the end of the
// session's Python object and the interpreter's exit all stop every worker and
// wait for it. The API is released first, so no request reaches it while the
// threads wind down.
#include <nanobind/nanobind.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/settings.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace {
constexpr const char* kReleaseUnderDataLock =
    "本线程持有data_lock,不能调用Release:请先释放data_lock,再调用Release(交易接口未释放)";
}  // namespace

void TraderApi::stop_all_workers() {
  // The supervisor takes its stop item for no failure: closing() is true from here on.
  workers.stop_all([this] {
    // The watchdog's put goes through; a query waiting for its answers gives up;
    // requests not sent yet never will be (their callers are let go as the
    // senders end), so none of them waits for the flow controller first.
    TimeFrequency->chan().clear();
    put_text(RoadOne, "Disconnected");
    sendReqQryqueue->chan().clear();
    sendReqQryqueue_order->chan().clear();
    // A trade consumer stopped after a failure waits for the order side no more.
    wake_trade_waits();
  });
}

bool TraderApi::close() {
  ended_ = true;
  release_api();
  stop_all_workers();
  // A worker cannot wait for itself, and two workers must not wait for each other.
  if (workers.on_a_worker()) return false;
  return workers.wait(core::settings().close_join_timeout);
}

std::optional<std::string> TraderApi::Release() {
  // Its end waits for the session's threads, and those may need data_lock to finish what they are
  // doing: a caller holding it would wait for itself. Nothing is ended yet.
  if (user_data_lock.held_by_caller()) throw std::runtime_error(kReleaseUnderDataLock);
  return release_session();
}

std::optional<std::string> TraderApi::release_session() {
  return end_release(close(), release_lock_, "交易接口已释放");
}

bool TraderApi::close_for_exit() {
  const bool ended = close();
  // A user thread may still hold data_lock as the process ends.
  write_rest_of_log(core::settings().close_join_timeout);
  return ended;
}

void TraderApi::let_go() {
  // The caller's objects go now, while the interpreter can still take them.
  drop({&FTDmaxsize, &Reqqueue, &Orderqueue, &Notify, &MarketDataqueue, &Subscribequeue,
        &quote_queue, &VMexception_queue});
}

}  // namespace velmora::korvane::trader
