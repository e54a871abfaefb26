#include "korvane/kernel/live_sessions.h"

#include <nanobind/nanobind.h>

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "korvane/kernel/after_end.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {

using Entry = std::pair<CloseTurn, LiveSession*>;

std::mutex& registry_lock() {
  static std::mutex m;
  return m;
}

std::set<Entry>& registry() {
  static std::set<Entry> live;
  return live;
}

}  // namespace

void register_live(LiveSession* s, CloseTurn turn) {
  std::lock_guard lk(registry_lock());
  registry().insert({turn, s});
}

void unregister_live(LiveSession* s) {
  std::lock_guard lk(registry_lock());
  std::erase_if(registry(), [s](const Entry& e) { return e.second == s; });
}

void close_all() {
  // The channels answered after their session's end keep those sessions: they go first.
  end_answering_after_end();
  // Each session is held through its Python object until its turn has passed: letting go of one
  // session's objects may drop the last reference to another, released one, which would be
  // destroyed while still on this list. A registered session is alive (its destructor leaves the
  // registry first, GIL held), so it can be held here.
  std::vector<std::pair<LiveSession*, nb::object>> live;
  {
    std::lock_guard lk(registry_lock());
    for (const auto& [turn, s] : registry())
      live.emplace_back(s, s->python_object ? nb::borrow(s->python_object) : nb::object());
  }
  for (auto& [s, held] : live) {
    bool ended;
    {
      nb::gil_scoped_release unlocked;
      ended = s->close_for_exit();
    }
    // A thread still running works on the session: it stays, unreleased.
    if (ended) s->let_go();
    held = nb::object();  // may destroy the session
  }
}

}  // namespace velmora::korvane::kernel
