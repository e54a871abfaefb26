// Ending every live session when the interpreter exits: the order sender, the
// order dispatcher and the save thread run as long as the process does, so the
// exit is the one moment they are stopped. The API is released first, so no
// request reaches it while the threads wind down.
#include <nanobind/nanobind.h>

#include <mutex>
#include <set>
#include <vector>

#include "core/settings.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace {

std::mutex& registry_lock() {
  static std::mutex m;
  return m;
}

std::set<TraderApi*>& registry() {
  static std::set<TraderApi*> live;
  return live;
}

}  // namespace

void TraderApi::register_live(TraderApi* s) {
  std::lock_guard lk(registry_lock());
  registry().insert(s);
}

void TraderApi::unregister_live(TraderApi* s) {
  std::lock_guard lk(registry_lock());
  registry().erase(s);
}

bool TraderApi::close() {
  closing_ = true;
  Release();
  TimeFrequency->chan().clear();
  for (const ChanPtr& c : {sendReqQryqueue, sendReqQryqueue_order, sendOnRspqueue,
                           OnRtnOrderqueue, OnRtnTradequeue, save_data_queue, exception_queue})
    put_text(c, "exception");
  for (const WorkerPtr& w : {newquote, reqoperation, orderoperation}) {
    if (!w || !w->is_alive()) continue;
    if (w == newquote) put_user_stop(quote_queue_);
    if (w == reqoperation) put_user_stop(Reqqueue_);
    if (w == orderoperation) put_user_stop(Orderqueue_);
  }
  bool ended = true;
  const double wait = core::settings().close_join_timeout;
  for (const WorkerPtr& w : {sendreqqry, sendreqqry_order, sendrsp, sendOnRtnOrder, sendOnRtnTrade,
                             newquote, init_queue, exception, reqoperation, orderoperation,
                             savedata})
    if (w && !w->join(wait)) ended = false;
  return ended;
}

void TraderApi::close_all() {
  std::vector<TraderApi*> live;
  {
    std::lock_guard lk(registry_lock());
    live.assign(registry().begin(), registry().end());
  }
  for (TraderApi* s : live) {
    bool ended;
    {
      nb::gil_scoped_release unlocked;
      ended = s->close();
    }
    // A thread still running works on the session: it stays, unreleased.
    if (!ended) continue;
    // The caller's objects go now, while the interpreter can still take them.
    for (linkwell::PyRef* r : {&s->FTDmaxsize_, &s->Reqqueue_, &s->Orderqueue_, &s->Notify_,
                               &s->MarketDataqueue_, &s->Subscribequeue_, &s->quote_queue_,
                               &s->VMexception_queue_})
      r->reset();
    s->keep_alive.reset();  // may destroy the session
  }
}

}  // namespace velmora::korvane::trader
