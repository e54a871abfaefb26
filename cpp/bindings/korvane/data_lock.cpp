// api.data_lock: the session's re-entrant lock as Python holds it. It is the
// very mutex the workers take around every change to the books, so a user
// holding it sees the books stand still; waiting for it lets the GIL go.
#include <nanobind/nanobind.h>

#include <climits>
#include <cmath>
#include <optional>

#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "korvane/kernel/user_lock.h"

namespace nb = nanobind;
using velmora::korvane::kernel::UserLock;

namespace velmora::bindings {

namespace {

[[noreturn]] void fail_with(PyObject* type, const char* text) {
  PyErr_SetString(type, text);
  throw nb::python_error();
}

constexpr long long kNs = 1000000000LL;
constexpr const char* kTooLarge = "timestamp too large to convert to C PyTime_t";

// Nanoseconds of a timeout as threading's locks read it: a float rounded away from zero, an int
// (or any object with __index__) as it is; anything else, NaN and a time beyond their clock's
// range raise what they raise.
long long timeout_ns(nb::handle t) {
  if (PyFloat_Check(t.ptr())) {
    double d = PyFloat_AS_DOUBLE(t.ptr());
    if (std::isnan(d)) fail_with(PyExc_ValueError, "Invalid value NaN (not a number)");
    d *= static_cast<double>(kNs);
    d = d >= 0 ? std::ceil(d) : std::floor(d);
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
      fail_with(PyExc_OverflowError, "timestamp out of range for platform time_t");
    return static_cast<long long>(d);
  }
  long long sec = PyLong_AsLongLong(t.ptr());
  if (sec == -1 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw nb::python_error();
    PyErr_Clear();
    fail_with(PyExc_OverflowError, kTooLarge);
  }
  if (sec > LLONG_MAX / kNs || sec < LLONG_MIN / kNs) fail_with(PyExc_OverflowError, kTooLarge);
  return sec * kNs;
}

// The wait that acquire(blocking=True, timeout=-1) asks for, its arguments read and checked as
// threading.RLock reads them (blocking by its truth, timeout -1 for none): none for as long as
// it takes.
std::optional<double> wait_of(const nb::args& args, const nb::kwargs& kwargs) {
  static const char* names[] = {"blocking", "timeout", nullptr};
  int blocking = 1;
  PyObject* timeout = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args.ptr(), kwargs.ptr(), "|pO:acquire",
                                   const_cast<char**>(names), &blocking, &timeout))
    throw nb::python_error();
  const long long unset = -kNs;
  const long long ns = timeout ? timeout_ns(timeout) : unset;
  if (!blocking && ns != unset)
    fail_with(PyExc_ValueError, "can't specify a timeout for a non-blocking call");
  if (ns < 0 && ns != unset)
    fail_with(PyExc_ValueError, "timeout value must be a non-negative number");
  if (!blocking) return 0.0;
  if (ns == unset) return std::nullopt;
  if (ns / 1000 + (ns % 1000 != 0) > PY_TIMEOUT_MAX)
    fail_with(PyExc_OverflowError, "timeout value is too large");
  return static_cast<double>(ns) / static_cast<double>(kNs);
}

bool take(UserLock& lock, std::optional<double> wait) {
  // Lock order: data_lock, then the GIL.
  velmora::core::GilUnlocked unlocked;
  return lock.acquire(wait);
}

bool acquire(UserLock& lock, const nb::args& args, const nb::kwargs& kwargs) {
  return take(lock, wait_of(args, kwargs));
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
      .def("acquire", &acquire, nb::sig("def acquire(self, blocking=True, timeout=-1)"),
           "Takes the lock for this thread, waiting as long as it takes (blocking, timeout -1), "
           "not at all (blocking False) or up to timeout seconds; True when taken. The "
           "arguments are read and refused as threading.RLock's acquire reads them.")
      .def("release", &release,
           "Lets go one hold of this thread; RuntimeError when this thread holds none.")
      .def("__enter__", [](UserLock& lock) { return take(lock, std::nullopt); })
      .def("__exit__", [](UserLock& lock, nb::args) { release(lock); })
      .def("_is_owned", &UserLock::held_by_caller);
}

nb::object data_lock(UserLock& lock, nb::handle self) {
  // The same Python object while one is alive; it keeps the session alive.
  return nb::cast(&lock, nb::rv_policy::reference_internal, self);
}

}  // namespace velmora::bindings
