/*
 * Tracks each instrument by moving its id between maps and sets under one mutex: a subscription
 * makes it requested, its first kept tick moves it to the quotes, and an unsubscription takes it
 * out or marks it as leaving. Public methods lock the mutex themselves, while the private helpers
 * rely on the caller holding it, since locking it twice would deadlock. Requests pass through
 * decides first, and the booking number they return lets unchanged_since spot direct calls booked
 * later.
 */
#include "korvane/sessions/marketdata/subscription_book.h"

#include "korvane/rules/market/completion.h"
#include "korvane/rules/market/tick_filter.h"

namespace velmora::korvane::marketdata {

std::optional<Tick> SubscriptionBook::take(const Tick& tick) {
  std::lock_guard lk(m_);
  if (unsub_.count(tick.InstrumentID)) return std::nullopt;
  const Tick* stored = quote_.find(tick.InstrumentID);
  // The comparison runs on the tick as it came, before its prices are cleared.
  if (stored && trader::market::unchanged(tick, *stored)) return std::nullopt;
  Tick kept = tick;
  trader::market::volume_zero(kept);
  // The first kept tick ends the wait, so an id is never in both maps and resubscription cannot
  // list it twice.
  if (!stored) requested_.erase(tick.InstrumentID);
  quote_.set(tick.InstrumentID, kept);
  return kept;
}

bool SubscriptionBook::decides(const std::string& id, Asked at) {
  // A direct call made after 3 puts has place 7: the third queued item, at 6, no longer decides
  // even if served later, while the fourth, at 8, does.
  auto [it, first] = asked_.try_emplace(id, at);
  if (first) return true;
  // Two direct calls with no put between them share their place: the later one decides.
  if (it->second > at) return false;
  it->second = at;
  return true;
}

void SubscriptionBook::subscribe(const std::string& id) {
  unsub_.erase(id);
  leaving_.erase(id);
  if (!quote_.contains(id)) requested_.set(id, true);
}

void SubscriptionBook::unsubscribe(const std::string& id) {
  quote_.erase(id);
  requested_.erase(id);
  unsub_.insert(id);
  leaving_.insert(id);
}

Booked SubscriptionBook::queued(bool unsubscribe_them, const std::vector<std::string>& ids,
                                Asked at) {
  std::lock_guard lk(m_);
  Booked out{{}, ++bookings_};
  for (const std::string& id : ids) {
    if (!decides(id, at)) continue;
    if (unsubscribe_them) {
      // An id skipped here has already had its place noted by decides, so an older request still
      // cannot act on it.
      if (!quote_.contains(id) && !requested_.contains(id)) continue;
      unsubscribe(id);
    } else {
      // A quote alone does not prove a live subscription, because a direct unsubscription leaves
      // it stored; the leaving mark tells the two apart.
      if (quote_.contains(id) && !leaving_.count(id)) continue;
      subscribe(id);
    }
    out.ids.push_back(id);
  }
  return out;
}

Booked SubscriptionBook::direct(bool unsubscribe_them, const std::vector<std::string>& ids,
                                Asked at) {
  std::lock_guard lk(m_);
  Booked out{{}, ++bookings_};
  for (const std::string& id : ids) {
    if (!decides(id, at)) continue;
    if (unsubscribe_them) {
      leaving_.insert(id);
    } else {
      subscribe(id);
    }
    direct_[id] = out.booking;
    out.ids.push_back(id);
  }
  return out;
}

std::vector<std::string> SubscriptionBook::unchanged_since(const std::vector<std::string>& ids,
                                                           std::uint64_t booking) const {
  std::lock_guard lk(m_);
  std::vector<std::string> out;
  for (const std::string& id : ids) {
    auto it = direct_.find(id);
    // For booking 5, an id last called directly at 4 stays in and one called at 7 drops out.
    if (it == direct_.end() || it->second < booking) out.push_back(id);
  }
  return out;
}

// The answer can come after a later subscription of the same id was queued or sent: that one
// stands, and is asked for again after a drop.
void SubscriptionBook::forget(const std::string& id) {
  std::lock_guard lk(m_);
  if (!leaving_.count(id)) return;
  quote_.erase(id);
  requested_.erase(id);
}

void SubscriptionBook::refused(const std::string& id) {
  std::lock_guard lk(m_);
  requested_.erase(id);
}

void SubscriptionBook::unsubscription_refused(const std::string& id) {
  std::lock_guard lk(m_);
  leaving_.erase(id);
}

Booked SubscriptionBook::resubscription() {
  std::lock_guard lk(m_);
  std::vector<std::string> out, gone;
  for (const auto& [id, q] : quote_) (leaving_.count(id) ? gone : out).push_back(id);
  for (const auto& [id, asked] : requested_) (leaving_.count(id) ? gone : out).push_back(id);
  // Erased only now because the loops above were still walking these maps.
  for (const std::string& id : gone) {
    quote_.erase(id);
    requested_.erase(id);
  }
  for (const std::string& id : out) unsub_.erase(id);
  return {std::move(out), ++bookings_};
}

std::vector<std::pair<std::string, Tick>> SubscriptionBook::quotes() const {
  std::lock_guard lk(m_);
  return {quote_.begin(), quote_.end()};
}

std::vector<std::string> SubscriptionBook::unsubscribed() const {
  std::lock_guard lk(m_);
  return {unsub_.begin(), unsub_.end()};
}

std::vector<std::string> SubscriptionBook::requested() const {
  std::lock_guard lk(m_);
  std::vector<std::string> out;
  for (const auto& [id, asked] : requested_) out.push_back(id);
  return out;
}

}  // namespace velmora::korvane::marketdata
