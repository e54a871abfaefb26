// Waiting for one of our threads while the calling thread holds Python's GIL
// would deadlock when that thread is calling into Python: let go of it for
// the wait.
#pragma once

#include <Python.h>

namespace velmora::core {

class GilUnlocked {
 public:
  GilUnlocked() {
    if (Py_IsInitialized() && PyGILState_Check()) state_ = PyEval_SaveThread();
  }
  ~GilUnlocked() {
    if (state_) PyEval_RestoreThread(state_);
  }
  GilUnlocked(const GilUnlocked&) = delete;
  GilUnlocked& operator=(const GilUnlocked&) = delete;

 private:
  PyThreadState* state_ = nullptr;
};

}  // namespace velmora::core
