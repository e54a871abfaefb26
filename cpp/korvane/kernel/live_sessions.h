// The sessions alive in the process, of every class, in one registry: the interpreter's exit
// closes them all through one hook, since their threads would otherwise outlive it.
#pragma once

#include <Python.h>

#include "core/export.h"

namespace velmora::korvane::kernel {

class LiveSession {
 public:
  // Ends the session for the exit: its API released, its workers stopped and briefly waited for;
  // true when nothing of it runs any more. GIL not held.
  virtual bool close_for_exit() = 0;
  // Lets go of the caller's Python objects while the interpreter can still take them, and of the
  // session's own Python object, which may destroy the session. GIL held.
  virtual void let_go() = 0;

  // The session's Python object, borrowed (the session lives inside it); set by the binding that
  // makes it.
  PyObject* python_object = nullptr;

 protected:
  ~LiveSession() = default;
};

// The order in which the exit closes sessions: the market-data sessions first, since they feed
// the trading sessions' quote channels.
enum class CloseTurn { MarketData, Trading };

VELMORA_API void register_live(LiveSession* s, CloseTurn turn);
VELMORA_API void unregister_live(LiveSession* s);

// Ends the answering of ended sessions' request channels (after_end.h), then closes every live
// session in its turn and lets go of the Python objects of those that ended; a session with a
// thread still running stays as it is. GIL held.
VELMORA_API void close_all();

}  // namespace velmora::korvane::kernel
