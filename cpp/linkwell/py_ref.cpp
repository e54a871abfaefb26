/*
 * Drops the reference at most once: the pointer is cleared before the decref, which can run Python
 * code that re-enters.
 */
#include "linkwell/py_ref.h"

namespace velmora::linkwell {

void PyRef::reset() {
  PyObject* p = std::exchange(p_, nullptr);
  if (p == nullptr || !Py_IsInitialized()) return;
  if (PyGILState_Check()) {
    Py_DECREF(p);
    return;
  }
  if (Py_IsFinalizing()) return;
  PyGILState_STATE state = PyGILState_Ensure();
  Py_DECREF(p);
  PyGILState_Release(state);
}

}  // namespace velmora::linkwell
