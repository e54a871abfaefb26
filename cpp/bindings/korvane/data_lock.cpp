// api.data_lock: the session's re-entrant lock as Python holds it. It is the
// very mutex the workers take around every change to the books, so a user
// holding it sees the books stand still; waiting for it lets the GIL go.
#include <nanobind/nanobind.h>

#include <optional>

#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "korvane/kernel/user_lock.h"

namespace nb = nanobind;
using velmora::korvane::kernel::UserLock;

namespace velmora::bindings {

namespace {

// The wait that acquire(blocking, timeout) asks for, checked as threading.RLock checks it:
// none for as long as it takes.
std::optional<double> wait_of(bool blocking, double timeout) {
  if (!blocking) {
    if (timeout != -1) throw nb::value_error("can't specify a timeout for a non-blocking call");
    return 0.0;
  }
  if (timeout == -1) return std::nullopt;
  if (timeout < 0) throw nb::value_error("timeout value must be a non-negative number");
  static const double max = nb::cast<double>(nb::module_::import_("threading").attr("TIMEOUT_MAX"));
  if (timeout > max) {
    PyErr_SetString(PyExc_OverflowError, "timeout value is too large");
    throw nb::python_error();
  }
  return timeout;
}

bool acquire(UserLock& lock, bool blocking, double timeout) {
  std::optional<double> wait = wait_of(blocking, timeout);
  // Lock order: data_lock, then the GIL.
  velmora::core::GilUnlocked unlocked;
  return lock.acquire(wait);
}

void release(UserLock& lock) {
  if (!lock.release()) {
    PyErr_SetString(PyExc_RuntimeError, "cannot release un-acquired lock");
    throw nb::python_error();
  }
}

constexpr const char* kDoc =
    "The session's re-entrant lock data_lock: the workers hold it around every change to the "
    "books and every write to the session's log. Hold it with `with api.data_lock:` or with "
    "acquire() and release(); a thread may take it again while it holds it. The thread that "
    "took it must let it go, as often as it took it: release() by any other thread raises "
    "RuntimeError. Hold it briefly: the session waits while a user holds it.";

}  // namespace

void bind_data_lock(nb::module_& m) {
  nb::class_<UserLock>(m, "_DataLock", kDoc)
      .def("acquire", &acquire, nb::arg("blocking") = true, nb::arg("timeout") = -1.0,
           "Takes the lock for this thread, waiting as long as it takes (blocking, timeout -1), "
           "not at all (blocking False) or up to timeout seconds; True when taken.")
      .def("release", &release,
           "Lets go one hold of this thread; RuntimeError when this thread holds none.")
      .def("__enter__", [](UserLock& lock) { return acquire(lock, true, -1); })
      .def("__exit__", [](UserLock& lock, nb::args) { release(lock); })
      .def("_is_owned", &UserLock::held_by_caller);
}

nb::object data_lock(UserLock& lock, nb::handle self) {
  // The same Python object while one is alive; it keeps the session alive.
  return nb::cast(&lock, nb::rv_policy::reference_internal, self);
}

}  // namespace velmora::bindings
