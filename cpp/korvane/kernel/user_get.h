// A user's channel that a worker of a session reads through its get(). A get() that raises does
// not end the worker: the failure is logged once for that channel, and the channel is read again
// after a short, set wait (settings().user_get_retry), for as long as the session says so. An
// object without a get() to call (no channel given) is no channel: the worker ends with the
// error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/export.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

// What a reader does after its channel's get() raised.
enum class GetFailed {
  ReadAgain,  // log the failure (once per channel), wait the set time, read again
  Stop,       // the session is closing: end the reading quietly
  Raise,      // end the worker with the error
};

class VELMORA_API UserGet {
 public:
  // name: the channel as the log line names it ("Reqqueue"); log writes a line of the session's
  // log and is called without the GIL.
  UserGet(std::string name, std::function<void(const std::string&)> log)
      : name_(std::move(name)), log_(std::move(log)) {}

  // The next item of chan, waiting for it; GIL not held by the caller. none: the reading ends
  // (after(), asked after each failed get(), said Stop). Throws with the error's text when it
  // said Raise.
  std::optional<linkwell::PyRef> take(const linkwell::PyRef& chan,
                                      const std::function<GetFailed()>& after);

  // Logs the failure of a get() or empty() once for this channel, by its error's text.
  void failed(const std::string& error);

 private:
  std::string name_;
  std::function<void(const std::string&)> log_;
  bool logged_ = false;
};

}  // namespace velmora::korvane::kernel
