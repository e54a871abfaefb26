// Waiting for one of our threads while the calling thread holds Python's GIL
// would deadlock when that thread is calling into Python: let go of it for
// the wait.
//
// Taking the GIL back is the dangerous step at the interpreter's exit: Python
// ends a thread that asks for the GIL once the interpreter is ending with a
// forced unwind, and that unwind aborts the whole process when it meets a C++
// destructor or a handler on its way (this guard's own destructor is one), so
// whatever the program left in Python's buffered files is lost. A thread that
// comes back after the exit has begun (a daemon thread still waiting on a
// channel, a lock or a join) is therefore parked for good instead, which is
// what the interpreter would have done to it.
#pragma once

#include <Python.h>

#include "core/export.h"

namespace velmora::core {

class VELMORA_API GilUnlocked {
 public:
  // Lets go of the GIL when this thread holds it.
  GilUnlocked();
  // Takes it back; a thread other than the one ending the interpreter, coming back after
  // begin_interpreter_exit(), never returns from here.
  ~GilUnlocked();
  GilUnlocked(const GilUnlocked&) = delete;
  GilUnlocked& operator=(const GilUnlocked&) = delete;

 private:
  PyThreadState* state_ = nullptr;
};

// The interpreter's exit hook, on the thread that ends the interpreter, GIL held, after every
// live session was closed: from here on a thread that comes back to the GIL through GilUnlocked
// stays parked. The threads already on their way back are let through first.
VELMORA_API void begin_interpreter_exit();

}  // namespace velmora::core
