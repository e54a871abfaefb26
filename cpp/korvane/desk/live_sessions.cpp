/*
 * Keeps the process's live sessions in a set under one mutex and closes them at exit in ascending
 * order of their turn.
 */
#include "korvane/desk/live_sessions.h"

#include <nanobind/nanobind.h>

#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace velmora::korvane::desk {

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
  // The search is by pointer alone, as the turn is not known here; a session not registered
  // changes nothing.
  std::erase_if(registry(), [s](const Entry& e) { return e.second == s; });
}

void close_all() {
  std::vector<Entry> live;
  {
    std::lock_guard lk(registry_lock());
    // Closing works on a copy, so the lock is free and a session can unregister meanwhile.
    live.assign(registry().begin(), registry().end());
  }
  for (const auto& [turn, s] : live) {
    bool ended;
    {
      nb::gil_scoped_release unlocked;
      ended = s->close_for_exit();
    }
    // A thread still running works on the session: it stays, unreleased.
    if (ended) s->let_go();
  }
}

}  // namespace velmora::korvane::desk
