// Request-rate admission of the trading front: how many requests of each class may go out per
// second.
//
// A request of class C (the request dict's "reqfunc": "ReqQry", "OrderInsert", "OrderAction"...)
// is admitted when fewer than limits[C] requests of class C were recorded within the last window
// (one second), and fewer than limits["Session"] requests of all classes together: the front
// counts the session's whole traffic as well as each kind. A class without a limit in the map is
// held by the "Session" total only. A limit below 1 counts as 1, so a sender is never stopped for
// good. The limits are read afresh at every check, because start-up loading rewrites them in
// place once the front reports its own.
//
// The window counts recorded sends (add_reqtime), not admissions: two senders sharing one
// controller may both be admitted before either records, as the front's own count allows for.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "linkwell/chan.h"
#include "linkwell/gate.h"

namespace velmora::linkwell {

struct Limits {
  std::optional<double> request;  // limit of the request's own class
  std::optional<double> session;  // limit of all classes together
};

// Reads the limits that apply to one request class now. Called without any lock of the
// controller held; it may take the GIL.
using LimitsSource = std::function<Limits(std::string_view reqfunc)>;

class FlowControl {
 public:
  static constexpr std::string_view kSession = "Session";

  explicit FlowControl(LimitsSource source = {}) : source_(std::move(source)) {}
  FlowControl(const FlowControl&) = delete;
  FlowControl& operator=(const FlowControl&) = delete;

  // True when a request of class reqfunc may be sent now. When refused it naps, without holding
  // anything, until the window frees or for settings().flow_control_poll at most, whichever comes
  // first, checks once more and answers; callers ask again until it is true.
  template <class Gate = Direct>
  bool enable_reqtime(std::string_view reqfunc, Gate&& gate = Gate{}) {
    Clock::duration wait{};
    if (admit(reqfunc, read_limits(reqfunc), wait, gate)) return true;
    Clock::duration nap = std::min(wait, max_nap());
    gate([&] { nap_for(nap); });
    return admit(reqfunc, read_limits(reqfunc), wait, gate);
  }

  // One check without a nap: true when a request of class reqfunc may be sent now.
  template <class Gate = Direct>
  bool admit_now(std::string_view reqfunc, Gate&& gate = Gate{}) {
    Clock::duration wait{};
    return admit(reqfunc, read_limits(reqfunc), wait, gate);
  }

  // Records a request of class reqfunc as sent now.
  template <class Gate = Direct>
  void add_reqtime(std::string_view reqfunc, Gate&& gate = Gate{}) {
    const TimePoint now = Clock::now();
    with_lock(m_, gate, [&] { record(reqfunc, now); });
  }

  // One check against the given limits; when refused, wait is set to the time until enough
  // recorded sends have left the window.
  template <class Gate = Direct>
  bool admit(std::string_view reqfunc, const Limits& limits, Clock::duration& wait,
             Gate&& gate = Gate{}) {
    const TimePoint now = Clock::now();
    return with_lock(m_, gate, [&] { return check(reqfunc, limits, now, wait); });
  }

 private:
  Limits read_limits(std::string_view reqfunc) const {
    return source_ ? source_(reqfunc) : Limits{};
  }
  static Clock::duration max_nap();
  static Clock::duration window();
  static void nap_for(Clock::duration span);

  bool check(std::string_view reqfunc, const Limits& limits, TimePoint now, Clock::duration& wait);
  void record(std::string_view reqfunc, TimePoint now);

  LimitsSource source_;
  std::mutex m_;
  std::map<std::string, std::deque<TimePoint>, std::less<>> sent_;  // per class
  std::deque<TimePoint> session_sent_;                              // every class
};

}  // namespace velmora::linkwell
