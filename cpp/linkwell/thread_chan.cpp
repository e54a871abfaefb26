#include "linkwell/thread_chan.h"

#include <nanobind/stl/string.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core/settings.h"
#include "core/py_text.h"
#include "linkwell/py_gate.h"
#include "linkwell/py_limits.h"

namespace velmora::linkwell {

namespace nb = nanobind;

namespace {

// The deadline of a Python-style (block, timeout) pair: none waits for good.
std::optional<TimePoint> py_deadline(bool block, std::optional<double> timeout) {
  if (!block) return Clock::now();
  if (!timeout) return std::nullopt;
  if (*timeout < 0) throw nb::value_error("'timeout' must be a non-negative number");
  return deadline_after(*timeout);
}

// Calls attempt(until) in slices of settings().chan_signal_poll until it succeeds or deadline
// passes, checking for Ctrl-C between slices. GIL held; attempt releases it while it waits.
template <class Attempt>
bool in_slices(std::optional<TimePoint> deadline, Attempt&& attempt) {
  for (;;) {
    const TimePoint slice = deadline_after(core::settings().chan_signal_poll);
    const TimePoint until = deadline ? std::min(*deadline, slice) : slice;
    if (attempt(until)) return true;
    if (deadline && Clock::now() >= *deadline) return false;
    if (PyErr_CheckSignals() != 0) throw nb::python_error();
  }
}

// The request class of a request dict, "" when it has none. Any mapping with a get will do;
// anything else is refused by name.
std::string reqfunc_of(nb::handle req) {
  nb::object value;
  if (PyDict_CheckExact(req.ptr())) {
    PyObject* found = PyDict_GetItemWithError(req.ptr(), nb::str("reqfunc").ptr());
    if (found == nullptr && PyErr_Occurred()) throw nb::python_error();
    value = nb::borrow(found);
  } else if (nb::hasattr(req, "get")) {
    value = req.attr("get")("reqfunc");
  } else {
    throw nb::type_error("req must be a request dict (its class under \"reqfunc\")");
  }
  return value && nb::isinstance<nb::str>(value) ? core::py_text(value, "reqfunc") : std::string();
}

LimitsSource limits_of(const nb::object& maxlen) {
  if (maxlen.is_none()) return {};
  if (!nb::hasattr(maxlen, "get")) {
    throw nb::type_error("maxlen must be a mapping of request class to limit");
  }
  return py_limits(maxlen);
}

}  // namespace

ThreadChan::ThreadChan(std::size_t maxsize, nb::object maxlen)
    : chan_(maxsize), maxlen_(maxlen), flow_(limits_of(maxlen)) {}

bool ThreadChan::put_native(NativePtr msg, std::optional<TimePoint> deadline) {
  ChanItem item(std::move(msg));
  return chan_.put_until(item, deadline);
}

bool ThreadChan::put_native_ahead(NativePtr msg, std::optional<TimePoint> deadline) {
  ChanItem item(std::move(msg));
  return chan_.put_ahead_until(item, deadline);
}

void ThreadChan::py_put(nb::object item, bool block, std::optional<double> timeout) {
  const auto deadline = py_deadline(block, timeout);
  ChanItem held{PyRef(std::move(item))};
  const bool done = in_slices(
      deadline, [&](TimePoint until) { return chan_.put_until(held, until, ReleaseGil{}); });
  if (!done) throw Full();
}

nb::object ThreadChan::py_get(bool block, std::optional<double> timeout) {
  const auto deadline = py_deadline(block, timeout);
  std::optional<ChanItem> got;
  const bool done = in_slices(deadline, [&](TimePoint until) {
    got = chan_.get_until(until, ReleaseGil{});
    return got.has_value();
  });
  if (!done) throw Empty();
  return std::move(*got).to_python();
}

bool ThreadChan::py_empty() { return chan_.poll_empty(ReleaseGil{}); }

bool ThreadChan::py_settled() { return chan_.settled(ReleaseGil{}); }

std::size_t ThreadChan::py_qsize() { return chan_.poll_size(ReleaseGil{}); }

void ThreadChan::py_clear() {
  // The items are dropped here, with the GIL held and the channel's mutex free.
  auto dropped = chan_.take_all(ReleaseGil{});
}

bool ThreadChan::py_enable_reqtime(nb::handle req) {
  return flow_.enable_reqtime(reqfunc_of(req), ReleaseGil{});
}

void ThreadChan::py_add_reqtime(nb::handle req) {
  flow_.add_reqtime(reqfunc_of(req), ReleaseGil{});
}

}  // namespace velmora::linkwell
