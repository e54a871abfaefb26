/*
 * Sends each payload to the Notify channel its route names, or reports the missing key. resolve()
 * reads Notify under the GIL into a Targets snapshot, and deliver() then works from that snapshot
 * alone; the native ReqBack does both in turn. The Python ReqBack first sorts data into a kind,
 * then either goes on through the native one with a deep copy or puts the object itself. The set
 * of reported keys is guarded by m_.
 */
#include "korvane/kernel/delivery.h"

#include <nanobind/stl/string_view.h>

#include <string_view>
#include <utility>

#include "core/gil.h"
#include "core/text.h"
#include "korvane/kernel/python_calls.h"
#include "korvane/kernel/python_payload.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {

// The enum's value is the slot in Targets::at_, which has four: a new Payload kind needs a larger
// array and a place in resolve()'s loop.
std::size_t index(Payload kind) { return static_cast<std::size_t>(kind); }

}  // namespace

const UserChannel* Delivery::Targets::channel(Payload kind) const {
  const auto& t = at_[index(kind)];
  return t.chan ? &*t.chan : nullptr;
}

const char* Delivery::Targets::missing(Payload kind) const { return at_[index(kind)].missing; }

Delivery::Delivery(const Routes& routes, const linkwell::PyRef& notify, LogSink log)
    : routes_(routes), notify_(notify), log_(std::move(log)) {}

const Route& Delivery::route(Payload kind) const {
  switch (kind) {
    case Payload::Event:
      return routes_.event;
    case Payload::Quote:
      return routes_.quote;
    case Payload::Order:
      return routes_.order;
    // Leaves the switch for the common return below, so a kind added without a case would take the
    // answer route.
    case Payload::Answer:
      break;
  }
  return routes_.answer;
}

Delivery::Targets Delivery::resolve() const {
  Targets out;
  nb::object notify = notify_.get();
  // An object without __contains__ is replaced by an empty one, for which has() is false on every
  // key.
  if (!notify.is_valid() || notify.is_none() || !nb::hasattr(notify, "__contains__")) notify = {};
  auto has = [&](const char* key) {
    return notify.is_valid() && nb::cast<bool>(notify.attr("__contains__")(key));
  };
  for (Payload kind : {Payload::Event, Payload::Quote, Payload::Order, Payload::Answer}) {
    const Route& r = route(kind);
    Targets::Target& t = out.at_[index(kind)];
    // Skipping here leaves both chan and missing unset, so deliver() drops the payload without a
    // report, even if the route has report_missing.
    if (!r.key || (r.gate && !has(r.gate))) continue;
    if (has(r.key)) {
      t.chan = UserChannel::of(notify[r.key]);
    } else if (r.report_missing) {
      t.missing = r.key;
    }
  }
  return out;
}

void Delivery::deliver(const Targets& targets, Payload kind, const linkwell::NativePtr& payload) {
  if (const UserChannel* c = targets.channel(kind)) return c->put(payload);
  if (const char* key = targets.missing(kind)) report_missing(key);
}

// A Notify that fails to say what it holds fails here with its error's text.
Delivery::Targets Delivery::targets() const {
  return with_gil([this] { return resolve(); });
}

void Delivery::ReqBack(const linkwell::NativePtr& payload, Payload kind) {
  deliver(targets(), kind, payload);
}

Payload Delivery::kind_of(nb::handle data, nb::handle rtn) const {
  // With any_true_rtn the truth value counts, so rtn 1 is an event; without it 1 is not the True
  // object and data ends up as an answer.
  const bool event = routes_.any_true_rtn ? nb::cast<bool>(nb::bool_(rtn)) : rtn.is(Py_True);
  if (event) {
    for (const char* key : routes_.quote_keys) {
      if (key && nb::hasattr(data, "__contains__") &&
          nb::cast<bool>(data.attr("__contains__")(key)))
        return Payload::Quote;
    }
    return Payload::Event;
  }
  if (routes_.order_rtn && nb::isinstance<nb::str>(rtn) &&
      nb::cast<std::string_view>(rtn) == routes_.order_rtn)
    return Payload::Order;
  return Payload::Answer;
}

void Delivery::ReqBack(nb::handle data, nb::handle rtn) {
  const Payload kind = kind_of(data, rtn);
  if (routes_.handover == Handover::AsIs) return put_as_is(data, kind);
  nb::object copy = nb::module_::import_("copy").attr("deepcopy")(data);
  ReqBack(python_payload(std::move(copy)), kind);
}

void Delivery::put_as_is(nb::handle data, Payload kind) {
  const Route& r = route(kind);
  if (!r.key) return;
  nb::object notify = notify_.get();
  if (!notify.is_valid() || notify.is_none()) return;
  auto has = [&](const char* key) {
    nb::str k(key);
    // This also accepts an iterable without __contains__, which resolve() treats as holding
    // nothing. A result of -1 means the look-up raised, and that Python error goes on unchanged.
    const int found = PySequence_Contains(notify.ptr(), k.ptr());
    if (found < 0) throw nb::python_error();
    return found == 1;
  };
  if (r.gate && !has(r.gate)) return;
  if (!has(r.key)) {
    if (r.report_missing) report_missing(r.key);
    return;
  }
  notify[nb::str(r.key)].attr("put")(data);
}

void Delivery::report_missing(const char* key) {
  {
    // Nothing done under m_ needs the GIL, so a thread may wait here while holding it. The lock
    // ends before the log call, so a slow sink holds up no other report.
    std::lock_guard lk(m_);
    if (!missing_keys_.insert(key).second) return;
  }
  std::string line =
      core::now_str() + " -Notify中没有" + key + ",结果未送达,此后同类结果均不送达\n";
  core::GilUnlocked unlocked;
  log_(line);
}

}  // namespace velmora::korvane::kernel
