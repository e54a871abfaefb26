// The hand-back of a request's fate to the one caller that waits for it.
//
// Every request that a caller waits for (`wait_return`) gets its own slot, keyed by its request
// number, before it is queued. The query sender, or the caller carrying its own query (road.h),
// posts the outcome (answered without error or not), the query-answer consumer delivers the result
// the caller asked for (a rate record, a funds record, a quote snapshot), and the order sender
// delivers the answer of an insert or a cancel. Each caller waits on its own slot only, so callers
// that overlap never take each other's results, and anything arriving for a caller that already
// gave up is dropped, never handed to the next caller.
//
// A timed-out insert is withdrawn: the order sender claims a request right before it sends it,
// and a caller whose wait ended before the claim takes the request back, so the order never
// reaches the front after its caller was told it failed. Nothing that may wait comes between the
// claim and the send. A caller whose request was already claimed waits for the sender's answer
// however long its own time-out is past (a sent insert is booked under data_lock before the
// answer; a refused order is logged and printed after it): it is never told that an order which
// went out timed out or was not sent.
//
// Query side, as the answer consumer uses it (results are whatever C++ value the caller expects,
// e.g. the funds record as the books keep it):
//
//   if (!kw.no_back) outcomes.deliver_result(n, value);   // dropped unless a caller waits on n
//   post_answer_note(session, n, bIsLast, pRspInfo);       // answer_note.h
//
// A waiting caller (query_and_wait and order_and_wait, sessions/live/request_waits.h, do all of it):
//
//   sendreq(name, kw);                 // with kw->wait_return set: the slot exists from here on
//   switch (outcomes.wait_outcome(kw->nRequestID)) {
//     case Outcome::Success: r = outcomes.wait_result(kw->nRequestID, timeout); break;
//     case Outcome::Skipped: ...        // never queued: a cached rate, read the instrument record
//     default: ...                      // failed, closed
//   }
//   outcomes.forget(kw->nRequestID);
#pragma once

#include <any>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/export.h"

namespace velmora::korvane::trader::requests {

// Any value handed back to a waiting caller. A value holding a Python object keeps it in a
// linkwell::PyRef, which may be dropped on any thread.
using Result = std::any;

enum class Outcome {
  Success,   // the last answer came without an error
  Failure,   // not sent, an error answer, no answer in time, the front disconnected
  Skipped,   // the request was never queued (number 0): a cached rate query
  TimedOut,  // the caller's own time-out passed first
  Closed,    // the session is shutting down
};

class VELMORA_API Outcomes {
 public:
  Outcomes() = default;
  Outcomes(const Outcomes&) = delete;
  Outcomes& operator=(const Outcomes&) = delete;

  // Opens the slot of request n; called by sendreq for a request with wait_return, before the
  // request is queued, so nothing posted for it can be lost. order: an insert or a cancel.
  void expect(int n, bool order = false);
  // True while a caller waits on request n (its slot is open).
  bool waiting(int n) const;

  // ---- producers; each drops what it is given when no caller waits on n any more.
  // The query sender: the request is finished, ok when its last answer had no error.
  void post_outcome(int n, bool ok);
  // A sender, for a request the session's Release cut off: its caller learns Closed (an order's
  // caller that already withdrew is gone, and its slot with it).
  void post_closed(int n);
  // The query-answer consumer: the result the caller of request n reads after Success.
  // Returns false when it was dropped.
  bool deliver_result(int n, Result r);
  // The order sender, right before it sends request n, with nothing that may wait in between:
  // false when the caller withdrew the request (it timed out waiting, or the API was released);
  // the request must then not be sent.
  bool claim(int n);
  // The order sender: the answer of an insert or cancel (what order_sender.h describes).
  bool deliver_answer(int n, Result r);

  // ---- the caller of request n.
  // Waits for the sender's outcome; timeout none: as long as it takes (the sender bounds every
  // wait of its own). n == 0 (never queued) answers Skipped at once; a number with no slot,
  // Failure at once.
  Outcome wait_outcome(int n, std::optional<double> timeout = std::nullopt);
  // After Success: waits up to timeout seconds for the result; none when it did not come.
  std::optional<Result> wait_result(int n, double timeout);
  // An order request: waits up to timeout seconds for the sender's answer. On time-out, or at
  // once when the session's API is released (release_orders), the request is withdrawn unless
  // the sender already claimed it, in which case the wait goes on, however long, for what the
  // sender makes of it (the send is under way). none: withdrawn, not sent because the API was
  // released before the call (post_closed), or the sender ended (close).
  std::optional<Result> wait_answer(int n, double timeout);
  // Closes slot n; whatever arrives for it later is dropped.
  void forget(int n);

  // The session's API was released: no order is sent any more, and the callers of the orders
  // not yet claimed are let go at once.
  void release_orders();

  // Wakes every caller waiting on a query (orders false) or on an order (true) with Closed /
  // none; later slots of that kind close at once. Called when the sender of that kind ends,
  // since it will post nothing more.
  void close(bool orders);

 private:
  struct Slot {
    std::optional<bool> outcome;
    std::optional<Result> result;
    std::optional<Result> answer;
    bool order = false;
    bool claimed = false;
    bool withdrawn = false;
    bool closed = false;
  };

  // Puts r into the slot's place unless nobody waits or it is already filled.
  bool deliver(int n, std::optional<Result> Slot::*place, Result r);

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::map<int, Slot> slots_;
  bool queries_closed_ = false;
  bool orders_closed_ = false;
  bool orders_released_ = false;
};

// Closes the slots of one kind (Outcomes::close) when the sender of that kind ends, however it
// ends: a sender that fails on a request must not leave that request's caller, or any later one,
// waiting for an outcome that will never come.
class ClosedOnExit {
 public:
  ClosedOnExit(Outcomes& o, bool orders) : o_(o), orders_(orders) {}
  ~ClosedOnExit() { o_.close(orders_); }
  ClosedOnExit(const ClosedOnExit&) = delete;
  ClosedOnExit& operator=(const ClosedOnExit&) = delete;

 private:
  Outcomes& o_;
  bool orders_;
};

}  // namespace velmora::korvane::trader::requests
