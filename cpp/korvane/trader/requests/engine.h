// The request engine's own state in a live session: the callers' outcomes, the road of the
// queries and the start-up spinner. Its steps (numbering and registering requests, the query and
// order senders) work on the session and live with it (session/sendreq.h).
#pragma once

#include <nanobind/nanobind.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/export.h"
#include "korvane/trader/requests/outcomes.h"
#include "korvane/trader/requests/road.h"
#include "linkwell/chan_item.h"
#include "linkwell/py_ref.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::trader {
class TraderApi;
}  // namespace velmora::korvane::trader

namespace velmora::korvane::trader::requests {

class Engine {
 public:
  Outcomes outcomes;
  Road road;

  // The start-up spinner: 0 while none is drawn, else the index of "|", "/", "—" or a
  // backslash, counted from 1.
  std::atomic<int> progresss{0};
  // When the spinner was last drawn; none: the next step draws. Only the thread that carries the
  // start-up's queries touches it: the query sender (a caller carries a query only once the
  // session is logged in, when the spinner stands still).
  std::optional<std::chrono::steady_clock::time_point> drawn_at;

  // A Notify key that was missing when a delivery needed it, reported once in the log.
  // True the first time for a key.
  bool first_missing(const std::string& key) {
    std::lock_guard lk(m_);
    return missing_keys_.insert(key).second;
  }

 private:
  std::mutex m_;
  std::set<std::string> missing_keys_;
};

void ReqOperation(TraderApi& s);
void OrderOperation(TraderApi& s);

// Where ReqBack puts a payload: an event on "rtn_queue" ("quote_queue" for a quote), an answer to
// an Orderqueue request on "ans_order_queue", an answer to a Reqqueue request on "ans_queue".
enum class Route { Event, Order, Answer };

// The one delivery to the user's Notify channels. A channel of ours takes the native message as it
// is and its reader makes the Python object; any other object with put gets a fresh Python object
// now. Events go nowhere without "rtn_queue", answers nowhere without "ans_queue"; a missing
// "quote_queue" or "ans_order_queue" skips the delivery and is logged once. Any thread, GIL held
// or not; raises what the user's channel raises.
VELMORA_API void ReqBack(TraderApi& s, const linkwell::NativePtr& payload, Route route,
                         bool quote = false);
// The Python face: a deep copy of data taken now is delivered; rtn True an event, "order" an
// answer to an Orderqueue request, anything else an answer to a Reqqueue request. GIL held.
VELMORA_API void ReqBack(TraderApi& s, nanobind::handle data, nanobind::handle rtn);
// A channel the user gave. One of ours takes a native message as it is, without the GIL (its
// reader makes the Python object); any other object with put() gets a fresh Python object.
class VELMORA_API UserChannel {
 public:
  // GIL held.
  static UserChannel of(nanobind::handle chan);
  // Any thread, GIL held or not; a channel of ours may wait for room. What another object's put
  // raises comes back as std::runtime_error with the Python error's text.
  void put(const linkwell::NativePtr& payload) const;

 private:
  linkwell::ThreadChan* native_ = nullptr;
  std::shared_ptr<linkwell::PyRef> obj_;  // keeps the channel alive
};

// The user's Notify channels that ReqBack routes to, as Notify holds them now; a key it lacks is
// none. GIL held.
struct NotifyChannels {
  std::optional<UserChannel> rtn_queue, quote_queue, ans_queue, ans_order_queue;
};
VELMORA_API NotifyChannels notify_channels(TraderApi& s);

// A Notify key that was missing when a delivery needed it: logged the first time for each key.
VELMORA_API void report_missing(TraderApi& s, const char* key);

// Puts a native message on a channel the user gave (GIL held).
VELMORA_API void put_on_user_channel(nanobind::handle chan, const linkwell::NativePtr& payload);

}  // namespace velmora::korvane::trader::requests
