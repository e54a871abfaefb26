#include "korvane/sessions/backtest/replay_gate.h"

#include <nanobind/nanobind.h>

#include <chrono>
#include <thread>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "linkwell/settle.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

// The strategy's quote channel as the stall line names it.
constexpr const char* kStrategyQuotes = "Notify[\"quote_queue\"]";

// What the stall line adds when the strategy's quote channel is waited for: a strategy that hands
// the channel to a thread that only asks qsize() before taking would otherwise wait for ever
// without knowing why.
constexpr const char* kStrategyQuotesHint =
    ";策略行情通道的get或get_nowait会放出下一个行情,qsize()和empty()只在最后取过行情的线程上"
    "调用才算数";

bool holds(nb::handle notify, const char* key) {
  if (!notify.is_valid() || notify.is_none() || !nb::hasattr(notify, "__contains__")) return false;
  return nb::cast<bool>(notify.attr("__contains__")(key));
}

}  // namespace

ReplayGate::ReplayGate(TraderBackTestApi& s) : s_(s) {
  nb::gil_scoped_acquire gil;
  auto add = [&](nb::handle chan, const char* name) {
    if (!chan.is_valid() || chan.is_none()) return;
    linkwell::ThreadChan* c = nullptr;
    if (nb::try_cast<linkwell::ThreadChan*>(chan, c) && c) {
      native_.push_back(&c->chan());
      native_names_.emplace_back(name);
    } else {
      others_.emplace_back(nb::borrow(chan));
      other_names_.emplace_back(name);
    }
  };
  add(s.quote_queue.get(), "_quote_queue");
  nb::object notify = s.Notify.get();
  if (holds(notify, "rtn_queue") && holds(notify, "quote_queue"))
    add(notify["quote_queue"], kStrategyQuotes);
  add(s.Reqqueue.get(), "_Reqqueue");
}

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

bool ReplayGate::settle(std::optional<linkwell::TimePoint> deadline, std::stop_token stop) {
  if (others_.empty()) return linkwell::wait_settled(native_, deadline, stop);
  const auto poll = std::chrono::duration<double>(core::settings().replay_poll);
  for (;;) {
    if (!linkwell::wait_settled(native_, deadline, stop)) return false;
    if (others_empty()) return true;
    if (deadline && linkwell::Clock::now() >= *deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

std::vector<std::string> ReplayGate::unsettled() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < native_.size(); ++i)
    if (!native_[i]->settled()) names.push_back(native_names_[i]);
  nb::gil_scoped_acquire gil;
  for (std::size_t i = 0; i < others_.size(); ++i)
    if (!nb::cast<bool>(others_[i].get().attr("empty")())) names.push_back(other_names_[i]);
  return names;
}

bool ReplayGate::wait(std::stop_token stop) {
  const double patience = core::settings().replay_stall_log;
  if (settle(linkwell::deadline_after(patience), stop)) return true;
  if (stop.stop_requested()) return false;
  // A strategy may think for long; the user learns what the replay waits for, and it waits on.
  std::string names;
  bool strategy = false;
  for (const std::string& name : unsettled()) {
    names += (names.empty() ? "" : ",") + name;
    strategy = strategy || name == kStrategyQuotes;
  }
  s_.log(core::now_str() + " -回测回放已等待" + core::repr_float(patience) + "秒,尚未就绪的通道:" +
         names + (strategy ? kStrategyQuotesHint : "") + "\n");
  return settle(std::nullopt, stop);
}

}  // namespace velmora::korvane::backtest
