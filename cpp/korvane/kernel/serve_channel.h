// The dispatcher frame: serves a user's request channel one item at a time, for any session
// class. The stop item "exception" ends it; every other item waits for the login, is read into
// C++ at the edge and served by the session's side of the frame (its ChannelHost), and the result
// is answered on the host's route. Every step of serving an item is guarded: whatever Python or
// an operation raises is answered with the text of a logged message, or logged, and the
// dispatcher takes the next item.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <string>

#include "core/export.h"
#include "korvane/kernel/request_item.h"
#include "korvane/kernel/served_call.h"
#include "korvane/kernel/user_get.h"
#include "linkwell/chan_item.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

// True for the stop item "exception"; GIL held. Runs no code of the item.
bool is_stop(nanobind::handle item);

// A session's side of one dispatcher.
class ChannelHost {
 public:
  // Waits until the session is logged in; false when no login follows (its API was released).
  // GIL not held.
  virtual bool wait_login() = 0;
  // Serves a request read from its dict: the answer, or none when the request gets none. GIL
  // held. Throws Refusal for a request that cannot be served, or what its operation raises.
  virtual std::optional<OpResult> serve(RequestItem& item, nanobind::handle dict) = 0;
  // Hands an answer to the user's channel of this dispatcher's answers. Any thread, GIL held or
  // not; raises what the channel raises.
  virtual void answer(const linkwell::NativePtr& payload) = 0;
  // A line in the session's log, printed too. GIL not held.
  virtual void log(const std::string& line) = 0;
  // The same without waiting for data_lock: written now when it is free, else as its holder lets
  // it go. GIL not held.
  virtual void log_soon(const std::string& line) { log(line); }
  // What the dispatcher does after the channel's get() raised (user_get.h); asked without the
  // GIL. A host that does not say ends the dispatcher with the error.
  virtual GetFailed after_failed_get() { return GetFailed::Raise; }

 protected:
  ~ChannelHost() = default;
};

// Serves one item taken from a user's request channel as the dispatcher does: false for the stop
// item, which ends the reading. GIL not held.
VELMORA_API bool serve_taken(ChannelHost& host, linkwell::PyRef item);

// The loop of one dispatcher over the user channel chan (named `name` in the log). An item taken
// after the session's API was released is answered with a refusal. GIL not held.
VELMORA_API void serve_channel(ChannelHost& host, const linkwell::PyRef& chan,
                               const char* name = "Reqqueue");

}  // namespace velmora::korvane::kernel
