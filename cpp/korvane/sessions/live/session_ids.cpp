/*
 * Copies the session's two ids as one pair under data_lock, with a plain wait or one the caller
 * can end.
 */
#include "korvane/sessions/live/session_ids.h"

#include <mutex>

#include "korvane/kernel/lock_wait.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

SessionIds session_ids(TraderApi& s) {
  // The login answer rewrites both under data_lock.
  std::lock_guard lk(s.ledger.data_lock);
  return {s.FrontID, s.SessionID};
}

std::optional<SessionIds> session_ids_unless(TraderApi& s, const std::function<bool()>& give_up) {
  if (!kernel::take_unless(s.ledger.data_lock, give_up)) return std::nullopt;
  // The lock is already held here; adopt_lock only takes over releasing it.
  std::lock_guard lk(s.ledger.data_lock, std::adopt_lock);
  return SessionIds{s.FrontID, s.SessionID};
}

}  // namespace velmora::korvane::trader
