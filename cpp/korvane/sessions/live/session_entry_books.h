// What the live order entry's checks read of a live session (rules/entry/live_entry_books.h),
// over its books, its rate lookups and its position cache, each read taking data_lock itself and
// answering a copy; and the session's step of subscribing a leg. Made for one order entry.
#pragma once

#include "korvane/rules/entry/live_entry_books.h"

namespace velmora::korvane::trader {

class TraderApi;

class SessionEntryBooks final : public entry::LiveEntryBooks {
 public:
  explicit SessionEntryBooks(TraderApi& s) : s_(s) {}

  std::optional<ledger::InstrumentRecord> instrument(const std::string& id) override;
  std::optional<ledger::QuoteRecord> quote(const std::string& id) override;
  std::vector<ledger::OrderRecord> orders(const orders::OrderFilter& f) override;
  void look_up_margin(const std::string& leg) override;
  ledger::CommissionRates commission(const std::string& leg) override;
  void look_up_option_margin(const std::string& leg, double price) override;
  ledger::CommissionRates option_commission(const std::string& leg) override;
  std::optional<ledger::PositionRecord> cached_position(const std::string& leg) override;
  void subscribe_leg(const std::string& leg) override;
  ledger::PositionRecord fresh_position(const std::string& leg) override;
  double frozen_margin() override;
  double frozen_commission() override;
  ledger::AccountRecord funds() override;
  accounting::FrozenPos frozen_pos(const std::string& leg) override;
  std::optional<ledger::PositionRecord> hold_in_cache(const std::string& leg,
                                                      const accounting::FrozenPos& f) override;

 private:
  TraderApi& s_;
};

}  // namespace velmora::korvane::trader
