// A channel the user gave a session (a Notify channel, a market-data channel). One of ours takes
// a native message as it is, without the GIL, and its reader makes the Python object; any other
// object with put() gets a fresh Python object now, and so does a subclass of ours whose put is
// its own. The same rule holds for every channel a session reads or writes: native_channel().
#pragma once

#include <nanobind/nanobind.h>

#include <memory>

#include "core/export.h"
#include "linkwell/chan_item.h"
#include "linkwell/py_ref.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::kernel {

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

// chan as one of our channels, to be read (method "get") or written ("put") natively: null for
// any other object, and for a Python subclass of ours whose method of that name is its own,
// defined in its class or set on the object. The user hooked the channel there, so the session
// calls that method as any other object's. GIL held.
VELMORA_API linkwell::ThreadChan* native_channel(nanobind::handle chan, const char* method);

// Puts a native message on a channel the user gave (GIL held).
VELMORA_API void put_on_user_channel(nanobind::handle chan, const linkwell::NativePtr& payload);

}  // namespace velmora::korvane::kernel
