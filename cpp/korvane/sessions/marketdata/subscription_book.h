// What the market-data session knows of its instruments: the latest kept tick
// of each, the ids asked for that have not ticked yet, the ids unsubscribed,
// whose ticks are dropped, the ids whose last request was an unsubscription,
// and when each id's last request was asked, whichever road it took. One lock
// covers them all, so a tick's test against the unsubscribed ids and its store
// are one step, as is an unsubscription's removal and its mark: a tick taken
// between the two cannot bring an unsubscribed instrument back.
#pragma once

#include <cstdint>
#include <map>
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

// When a request was asked, on one line for both roads: the n-th item put on the subscription
// channel at 2n; a direct call made when n items had been put at 2n + 1, after those and before
// the next, however late the worker serves them.
using Asked = std::uint64_t;
inline Asked queued_at(std::uint64_t n) { return 2 * n; }
inline Asked direct_after(std::uint64_t puts) { return 2 * puts + 1; }

// What a request booked: the ids to send, and the booking's number.
struct Booked {
  std::vector<std::string> ids;
  std::uint64_t booking = 0;
};

class VELMORA_API SubscriptionBook {
 public:
  // The tick's fate: dropped (unsubscribed, or nothing changed), or kept,
  // normalised and stored; the stored copy is returned.
  std::optional<Tick> take(const Tick& tick);

  // A request of the subscription channel, served (which may be long after it was put: it waits
  // for the login). It decides only for the ids no request asked after it has booked; of those, a
  // subscription asks for the ids without a latest tick and those whose last request was an
  // unsubscription, and no longer drops their ticks; an unsubscription stops the ids with a tick
  // or asked for, whose ticks are dropped from now on. Returns the ids to send.
  Booked queued(bool unsubscribe, const std::vector<std::string>& ids, Asked at);
  // A direct call: booked and sent for the ids no request asked after it has booked. A direct
  // subscription lifts an earlier unsubscription; a direct unsubscription keeps the ticks until
  // the front confirms it. Either is kept for the next login, should this one not take it.
  Booked direct(bool unsubscribe, const std::vector<std::string>& ids, Asked at);
  // At the send of a booked request: its ids that no direct call has booked since, which would
  // have gone to the front first.
  std::vector<std::string> unchanged_since(const std::vector<std::string>& ids,
                                           std::uint64_t booking) const;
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
  Booked resubscription();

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
  std::map<std::string, Asked> asked_;           // when each id's last booked request was asked
  std::map<std::string, std::uint64_t> direct_;  // the booking of each id's last direct call
  std::uint64_t bookings_ = 0;

  // Under m_: whether a request asked at `at` still decides for id (none asked later was booked),
  // and if so, notes it as the last.
  bool decides(const std::string& id, Asked at);
  void subscribe(const std::string& id);
  void unsubscribe(const std::string& id);
};

}  // namespace velmora::korvane::marketdata
