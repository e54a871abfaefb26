// The request engine's own state in a live session: the callers' outcomes, the road of the
// queries and the start-up spinner. Its steps (numbering and registering requests, the query and
// order senders) work on the session and live with it (sessions/live/sendreq.h).
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "korvane/sessions/requests/outcomes.h"
#include "korvane/sessions/requests/quiet_queries.h"
#include "korvane/sessions/requests/road.h"

namespace velmora::korvane::trader::requests {

class Engine {
 public:
  Outcomes outcomes;
  Road road;
  QuietQueries quiet;

  // The front lost since the last login: reported (a disconnection) or found by a send that the
  // API refused as unconnected (-1), which comes a little before the report; the connection
  // generation then, and when. Queries wait for the next login meanwhile
  // (sessions/live/live_query_sender.cpp).
  struct LostFront {
    int generation = 0;
    bool reported = false;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex lost_front_lock;
  std::optional<LostFront> lost_front;
  // The connection generation whose unreported loss held queries until the hold ran out: its
  // sends that still find the front lost fail at once rather than arm the hold again. 0: none.
  int hold_spent = 0;

  // The front refused an authentication or login on the road: its holder ends the session once
  // it has let the road go.
  std::atomic<bool> login_refused{false};

  // The start-up spinner: 0 while none is drawn, else the index of "|", "/", "—" or a
  // backslash, counted from 1.
  std::atomic<int> progresss{0};
  // When the spinner was last drawn; none: the next step draws. Only the thread that carries the
  // start-up's queries touches it: the query sender (a caller carries a query only once the
  // session is logged in, when the spinner stands still).
  std::optional<std::chrono::steady_clock::time_point> drawn_at;
};

}  // namespace velmora::korvane::trader::requests
