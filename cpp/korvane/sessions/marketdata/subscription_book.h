// What the market-data session knows of its instruments: the latest kept tick
// of each, the ids asked for that have not ticked yet, the ids unsubscribed,
// whose ticks are dropped, and the ids whose last request was an
// unsubscription. One lock covers them all, so a tick's test against the
// unsubscribed ids and its store are one step, as is an unsubscription's
// removal and its mark: a tick taken between the two cannot bring an
// unsubscribed instrument back.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/export.h"
#include "ctp/records/instruments.h"
#include "korvane/rules/ledger/ordered_map.h"

namespace velmora::korvane::marketdata {

using Tick = ctp::CThostFtdcDepthMarketDataField;

class VELMORA_API SubscriptionBook {
 public:
  // The tick's fate: dropped (unsubscribed, or nothing changed), or kept,
  // normalised and stored; the stored copy is returned.
  std::optional<Tick> take(const Tick& tick);

  // The subscription worker's choice: the ids without a latest tick, and those whose last request
  // was an unsubscription (a direct one keeps their tick until the front confirms it).
  std::vector<std::string> to_subscribe(const std::vector<std::string>& ids) const;
  // The ids an unsubscription can stop: those with a tick or asked for.
  std::vector<std::string> subscribed(const std::vector<std::string>& ids) const;

  // A subscription queued for ids: they are asked for and no longer dropped.
  void mark_subscribed(const std::vector<std::string>& ids);
  // An unsubscription queued for ids: their ticks are dropped from now on.
  void mark_unsubscribed(const std::vector<std::string>& ids);
  // An unsubscription sent at once: its ticks still count until the front confirms it.
  void unsubscribing(const std::vector<std::string>& ids);
  // The front confirmed an unsubscription: the instrument is gone, unless it was subscribed
  // again after the unsubscription was made.
  void forget(const std::string& id);
  // The front refused a subscription: a later request asks for it again.
  void refused(const std::string& id);
  // The front refused an unsubscription for a reason other than the login: the instrument
  // stays subscribed.
  void unsubscription_refused(const std::string& id);

  // Everything to subscribe again on a new login, in order: the ticked
  // instruments, then those asked for that have not ticked yet. They are
  // no longer dropped. An instrument whose last request was an unsubscription
  // the front has not confirmed (made while logged out, or lost with the
  // connection) is not among them: it goes now.
  std::vector<std::string> resubscription();

  // Copies for the Python views.
  std::vector<std::pair<std::string, Tick>> quotes() const;
  std::vector<std::string> unsubscribed() const;
  std::vector<std::string> requested() const;

 private:
  mutable std::mutex m_;
  trader::ledger::OrderedMap<Tick> quote_;
  trader::ledger::OrderedMap<bool> requested_;  // asked for, not ticked yet
  std::set<std::string> unsub_;
  std::set<std::string> leaving_;  // unsubscribed, not subscribed again since
};

}  // namespace velmora::korvane::marketdata
