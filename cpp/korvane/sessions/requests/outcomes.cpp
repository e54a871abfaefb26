#include "korvane/sessions/requests/outcomes.h"

#include <chrono>
#include <utility>

#include "core/span.h"

namespace velmora::korvane::trader::requests {

namespace {

// Waits on cv until pred holds or the time-out passes (none: no time-out).
template <class Pred>
bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
              std::optional<double> timeout, Pred pred) {
  if (!timeout) {
    cv.wait(lk, pred);
    return true;
  }
  return cv.wait_for(lk, core::span_of(*timeout), pred);
}

}  // namespace

void Outcomes::expect(int n, bool order) {
  std::lock_guard lk(m_);
  Slot& s = slots_[n];
  s.order = order;
  if (order ? orders_closed_ : queries_closed_) s.closed = true;
}

bool Outcomes::waiting(int n) const {
  std::lock_guard lk(m_);
  auto it = slots_.find(n);
  return it != slots_.end() && !it->second.withdrawn;
}

void Outcomes::post_outcome(int n, bool ok) {
  {
    std::lock_guard lk(m_);
    auto it = slots_.find(n);
    if (it == slots_.end()) return;
    it->second.outcome = ok;
  }
  cv_.notify_all();
}

void Outcomes::post_closed(int n) {
  std::optional<Slot> dropped;
  {
    std::lock_guard lk(m_);
    auto it = slots_.find(n);
    if (it == slots_.end()) return;
    if (it->second.withdrawn) {
      // Its caller is gone: nobody else removes the slot.
      dropped = std::move(it->second);
      slots_.erase(it);
      return;
    }
    it->second.closed = true;
  }
  cv_.notify_all();
}

bool Outcomes::deliver_result(int n, Result r) { return deliver(n, &Slot::result, std::move(r)); }

bool Outcomes::claim(int n) {
  std::optional<Slot> dropped;
  {
    std::lock_guard lk(m_);
    auto it = slots_.find(n);
    if (it == slots_.end()) return true;  // nobody waits: nothing to withdraw
    if (it->second.withdrawn) {
      dropped = std::move(it->second);
      slots_.erase(it);
      return false;
    }
    it->second.claimed = true;
  }
  return true;
}

bool Outcomes::deliver_answer(int n, Result r) { return deliver(n, &Slot::answer, std::move(r)); }

bool Outcomes::deliver(int n, std::optional<Result> Slot::*place, Result r) {
  {
    std::lock_guard lk(m_);
    auto it = slots_.find(n);
    if (it != slots_.end() && !it->second.withdrawn && !(it->second.*place)) {
      it->second.*place = std::move(r);
      r.reset();
    }
  }
  // r still holds the value when it was dropped; it goes here, outside the lock.
  bool taken = !r.has_value();
  r.reset();
  if (taken) cv_.notify_all();
  return taken;
}

Outcome Outcomes::wait_outcome(int n, std::optional<double> timeout) {
  if (n == 0) return Outcome::Skipped;
  std::unique_lock lk(m_);
  auto it = slots_.find(n);
  if (it == slots_.end()) return Outcome::Failure;
  Slot& s = it->second;  // std::map keeps the node while it is not erased
  bool done = wait_for(cv_, lk, timeout, [&] { return s.outcome.has_value() || s.closed; });
  if (!done) return Outcome::TimedOut;
  if (s.outcome) return *s.outcome ? Outcome::Success : Outcome::Failure;
  return Outcome::Closed;
}

std::optional<Result> Outcomes::wait_result(int n, double timeout) {
  std::unique_lock lk(m_);
  auto it = slots_.find(n);
  if (it == slots_.end()) return std::nullopt;
  Slot& s = it->second;
  wait_for(cv_, lk, timeout, [&] { return s.result.has_value() || s.closed; });
  if (!s.result) return std::nullopt;
  std::optional<Result> r = std::move(s.result);
  s.result.reset();
  return r;
}

std::optional<Result> Outcomes::wait_answer(int n, double timeout) {
  std::unique_lock lk(m_);
  auto it = slots_.find(n);
  if (it == slots_.end()) return std::nullopt;
  Slot& s = it->second;
  auto ready = [&] { return s.answer.has_value() || s.closed; };
  // A released session sends nothing more: an order not yet on its way is refused at once.
  auto ended = [&] { return ready() || (orders_released_ && !s.claimed); };
  wait_for(cv_, lk, timeout, ended);
  if (!ready()) {
    if (!s.claimed) {
      // Taken back before the sender reached it: it will never be sent. The sender's claim, or
      // its word that it gave the order up, removes the slot.
      s.withdrawn = true;
      return std::nullopt;
    }
    // Already on its way to the front, and nothing stands between the claim and the send: its
    // caller learns what came of it (placed, refused by the front, or not sent because the API
    // was released first), or that its sender ended. A time-out here would tell it that an order
    // that went out did not, and a strategy that sent it again would hold two.
    cv_.wait(lk, ready);
  }
  std::optional<Result> r = std::move(s.answer);
  Slot dropped = std::move(s);
  slots_.erase(it);
  lk.unlock();
  return r;
}

void Outcomes::forget(int n) {
  std::optional<Slot> dropped;
  std::lock_guard lk(m_);
  auto it = slots_.find(n);
  if (it == slots_.end() || it->second.withdrawn) return;
  dropped = std::move(it->second);
  slots_.erase(it);
  // dropped goes after the lock: declared before it.
}

void Outcomes::release_orders() {
  {
    std::lock_guard lk(m_);
    orders_released_ = true;
  }
  cv_.notify_all();
}

void Outcomes::close(bool orders) {
  {
    std::lock_guard lk(m_);
    (orders ? orders_closed_ : queries_closed_) = true;
    for (auto& [n, s] : slots_)
      if (s.order == orders) s.closed = true;
  }
  cv_.notify_all();
}

}  // namespace velmora::korvane::trader::requests
