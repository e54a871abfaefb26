// Delivery of a session's results and events to the user's Notify channels (ReqBack). Where each
// kind of payload goes is the session class's route table, plain data: the live trading session,
// the market-data session and the backtest differ in their tables only. A payload travels as a
// native message that becomes a fresh Python object when the user takes it, so the user never
// shares a live book entry with the session's threads and no worker copies Python objects.
#pragma once

#include <nanobind/nanobind.h>

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/export.h"
#include "korvane/kernel/user_channel.h"
#include "linkwell/chan_item.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

// What a payload is to the user.
enum class Payload { Event, Quote, Order, Answer };

// Where one kind of payload goes.
struct Route {
  // The Notify key of its channel; null: the session class delivers nothing of this kind.
  const char* key = nullptr;
  // A Notify key without which the payload goes nowhere, silently.
  const char* gate = nullptr;
  // A missing key is logged once; otherwise the payload is dropped without notice.
  bool report_missing = false;
};

// How the Python face ReqBack(data, rtn) hands data on: a deep copy taken now, delivered as a
// native payload (a failing channel raises RuntimeError with its error's text); or the object
// itself, put on the user's channel with whatever that raises, Notify read as Python's `in` does.
enum class Handover { Copy, AsIs };

// A session class's route table.
struct Routes {
  Route event, quote, order, answer;
  // The Python face: an event is data with rtn True itself, or (any_true_rtn) with any true rtn.
  bool any_true_rtn = false;
  // The rtn text that makes data an answer to an order request; null: none does.
  const char* order_rtn = nullptr;
  // The keys that make an event a quote event when data holds one of them.
  std::array<const char*, 2> quote_keys{};
  Handover handover = Handover::Copy;
};

class VELMORA_API Delivery {
 public:
  // Where a missing Notify key is reported; called without the GIL.
  using LogSink = std::function<void(const std::string&)>;

  // The user's channel of each kind as Notify held them when resolved: none where the payload
  // goes nowhere, with the key to report when that is a missing key to be reported.
  class Targets {
   public:
    const UserChannel* channel(Payload kind) const;
    const char* missing(Payload kind) const;

   private:
    friend class Delivery;
    struct Target {
      std::optional<UserChannel> chan;
      const char* missing = nullptr;
    };
    std::array<Target, 4> at_;
  };

  // notify: the session's Notify slot, which outlives the delivery.
  Delivery(const Routes& routes, const linkwell::PyRef& notify, LogSink log);

  // The targets as Notify holds them now (a Notify that is not a container has none). GIL held.
  Targets resolve() const;
  // Puts payload on its kind's target, or reports that target's missing key. Any thread, GIL held
  // or not; raises what the user's channel raises.
  void deliver(const Targets& targets, Payload kind, const linkwell::NativePtr& payload);
  // resolve() with the GIL taken for the look-up. Raises std::runtime_error with the text of what
  // Notify raised.
  Targets targets() const;
  // resolve() and deliver() of one payload; the GIL is taken for the look-up. Raises
  // std::runtime_error with the text of what Notify or the user's channel raised.
  void ReqBack(const linkwell::NativePtr& payload, Payload kind);
  // The Python face, as the route table reads rtn and hands data on. GIL held.
  void ReqBack(nanobind::handle data, nanobind::handle rtn);

  // A Notify key that was missing when a delivery needed it: logged the first time for each key.
  void report_missing(const char* key);

 private:
  const Route& route(Payload kind) const;
  Payload kind_of(nanobind::handle data, nanobind::handle rtn) const;
  void put_as_is(nanobind::handle data, Payload kind);

  const Routes& routes_;
  const linkwell::PyRef& notify_;
  LogSink log_;
  std::mutex m_;
  std::set<std::string> missing_keys_;
};

}  // namespace velmora::korvane::kernel
