// What the live order entry's checks read of a live session, and the one step of the session's
// own they take on the way: subscribing a leg that has no position record yet. The session
// implements it over its books (sessions/live/session_entry_books.h). Every read answers a copy;
// a rate or quote the session does not hold yet is asked of the front, and the read waits for
// its answer. A read that cannot be made throws, and the order is refused with its error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/ledger/position_record.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/rules/orders/order_lookups.h"

namespace velmora::korvane::trader::entry {

class LiveEntryBooks {
 public:
  // The instrument record of id; none when the instrument book does not hold it.
  virtual std::optional<ledger::InstrumentRecord> instrument(const std::string& id) = 0;
  // The quote book's quote of a subscribed instrument, else a snapshot from the front; none when
  // the snapshot cannot be had.
  virtual std::optional<ledger::QuoteRecord> quote(const std::string& id) = 0;
  // The session's own orders that f selects, in book order.
  virtual std::vector<ledger::OrderRecord> orders(const orders::OrderFilter& f) = 0;

  // A future leg's margin rates, looked up so that its position finds them, and its commission
  // rates (zeros when there are none).
  virtual void look_up_margin(const std::string& leg) = 0;
  virtual ledger::CommissionRates commission(const std::string& leg) = 0;
  // An option leg's trade cost asked at price, so that its position finds it, and its commission
  // rates (zeros when there are none).
  virtual void look_up_option_margin(const std::string& leg, double price) = 0;
  virtual ledger::CommissionRates option_commission(const std::string& leg) = 0;

  // The position cache's record of the leg; none before its first computation.
  virtual std::optional<ledger::PositionRecord> cached_position(const std::string& leg) = 0;
  // The session's step for a leg without a position record: asks the market-data side for the
  // leg's quotes (a spread's legs' too, their rates looked up).
  virtual void subscribe_leg(const std::string& leg) = 0;
  // The leg's position computed afresh and kept in the position cache.
  virtual ledger::PositionRecord fresh_position(const std::string& leg) = 0;

  // What the alive orders of every instrument hold back, their quotes asked of the front where
  // the quote book lacks them.
  virtual double frozen_margin() = 0;
  virtual double frozen_commission() = 0;
  virtual ledger::AccountRecord funds() = 0;
  // The leg's contracts that alive closing orders hold, by side and age.
  virtual accounting::FrozenPos frozen_pos(const std::string& leg) = 0;
  // Puts f into the leg's cached position, when the cache holds one, so the cache shows what is
  // held whatever the order's outcome; that record then.
  virtual std::optional<ledger::PositionRecord> hold_in_cache(const std::string& leg,
                                                              const accounting::FrozenPos& f) = 0;

 protected:
  ~LiveEntryBooks() = default;
};

}  // namespace velmora::korvane::trader::entry
