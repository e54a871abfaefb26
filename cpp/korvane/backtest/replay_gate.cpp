/*
 * Splits the session's channels into native ones, waited on together, and other Python objects,
 * polled through their empty method. The channels are looked up once, in the constructor, so one
 * that the session swaps in later is not waited for.
 */
#include "korvane/backtest/replay_gate.h"

#include <nanobind/nanobind.h>

#include <chrono>
#include <thread>

#include "core/settings.h"
#include "korvane/backtest/trader_backtest_api.h"
#include "linkwell/settle.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

// An object without __contains__ counts as not holding the key, so a missing or unusual Notify
// adds no channel.
bool holds(nb::handle notify, const char* key) {
  if (!notify.is_valid() || notify.is_none() || !nb::hasattr(notify, "__contains__")) return false;
  return nb::cast<bool>(notify.attr("__contains__")(key));
}

}  // namespace

ReplayGate::ReplayGate(TraderBackTestApi& s) {
  nb::gil_scoped_acquire gil;
  auto add = [&](nb::handle chan) {
    if (!chan.is_valid() || chan.is_none()) return;
    linkwell::ThreadChan* c = nullptr;
    if (nb::try_cast<linkwell::ThreadChan*>(chan, c) && c) {
      // Only a plain pointer is kept, without a reference, so the channel object must outlive the
      // gate.
      native_.push_back(&c->chan());
    } else {
      others_.emplace_back(nb::borrow(chan));
    }
  };
  add(s.quote_queue.get());
  nb::object notify = s.Notify.get();
  if (holds(notify, "rtn_queue") && holds(notify, "quote_queue")) add(notify["quote_queue"]);
  add(s.Reqqueue.get());
}

// Dropping Python references needs the GIL, so they are released here and not by the member's own
// destructor, which runs after the GIL is given back.
ReplayGate::~ReplayGate() {
  if (others_.empty()) return;
  nb::gil_scoped_acquire gil;
  others_.clear();
}

bool ReplayGate::others_empty() {
  nb::gil_scoped_acquire gil;
  for (const linkwell::PyRef& c : others_)
    if (!nb::cast<bool>(c.get().attr("empty")())) return false;
  return true;
}

bool ReplayGate::wait(std::stop_token stop) {
  if (others_.empty()) return linkwell::wait_settled(native_, std::nullopt, stop);
  const auto poll = std::chrono::duration<double>(core::settings().replay_poll);
  for (;;) {
    // Asked anew on each round, because native channels may have received items during the sleep.
    // This is also where a stop is noticed.
    if (!linkwell::wait_settled(native_, std::nullopt, stop)) return false;
    if (others_empty()) return true;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace velmora::korvane::backtest
