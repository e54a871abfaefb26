// Waiting until a chain of channels has gone quiet: the lock-step of a replay.
//
// A replay that hands quotes over one at a time releases the next only when everything the last
// one set off is done: the session's quote thread is back at its channel, the strategy is back at
// its quote channel, and every request the strategy put is served. Each of those is a channel
// being settled (settling.h).
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>

#include "linkwell/chan.h"

namespace velmora::linkwell {

// Waits, without polling, until every channel is settled in one pass over them; true then. False
// when deadline passes first (none: no time limit) or stop is requested. Pass the channels
// upstream first (the quote thread's, the strategy's, its request channel): what a reader puts
// downstream is put before it comes back, so a pass in that order cannot miss it. The channels
// must outlive the call. Never call it holding the GIL.
bool wait_settled(std::span<Settleable* const> chans,
                  std::optional<TimePoint> deadline = std::nullopt, std::stop_token stop = {});
inline bool wait_settled(std::initializer_list<Settleable*> chans,
                         std::optional<TimePoint> deadline = std::nullopt,
                         std::stop_token stop = {}) {
  return wait_settled(std::span<Settleable* const>(chans.begin(), chans.size()), deadline,
                      std::move(stop));
}

}  // namespace velmora::linkwell
