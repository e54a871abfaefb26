#include "korvane/sessions/live/session_entry_books.h"

#include <mutex>

#include "core/settings.h"
#include "korvane/rules/entry/closable.h"
#include "korvane/sessions/live/money_operations.h"
#include "korvane/sessions/live/position_cache.h"
#include "korvane/sessions/live/quote_queries.h"
#include "korvane/sessions/live/rate_lookups.h"
#include "korvane/sessions/live/trader_api.h"
#include "korvane/sessions/requests/request_py.h"

namespace velmora::korvane::trader {

// Rates and quotes are asked of the front where the session holds none (block): an order's
// checks wait for them rather than pass on zeros.
constexpr bool kBlock = true;

std::optional<ledger::InstrumentRecord> SessionEntryBooks::instrument(const std::string& id) {
  std::lock_guard lk(s_.ledger.data_lock);
  const ledger::InstrumentRecord* r = s_.ledger.ProductPropertyDict.find(id);
  return r ? std::optional(*r) : std::nullopt;
}

std::optional<ledger::QuoteRecord> SessionEntryBooks::quote(const std::string& id) {
  RequestPtr q = requests::request_from_values({{"InstrumentID", id}, {"wait_return", true}});
  // A snapshot held for a lost front waits no longer than the order would: none while the session
  // is logged out, so that the order is refused for want of a quote rather than sent late.
  q->held_at_most = s_.is_login ? core::settings().order_answer_timeout : 0.0;
  return get_quote(s_, q).quote;
}

std::vector<ledger::OrderRecord> SessionEntryBooks::orders(const orders::OrderFilter& f) {
  return orders::get_symbol_order(s_.ledger, f);
}

void SessionEntryBooks::look_up_margin(const std::string& leg) {
  get_symbol_marginrate(s_, leg, kBlock);
}

ledger::CommissionRates SessionEntryBooks::commission(const std::string& leg) {
  return get_symbol_commission(s_, leg, kBlock).value_or(ledger::CommissionRates{});
}

void SessionEntryBooks::look_up_option_margin(const std::string& leg, double price) {
  TradeCostQuery q;
  q.InputPrice = price;
  get_option_marginrate(s_, leg, q, kBlock);
}

ledger::CommissionRates SessionEntryBooks::option_commission(const std::string& leg) {
  return get_option_commission(s_, leg, kBlock).commission.value_or(ledger::CommissionRates{});
}

std::optional<ledger::PositionRecord> SessionEntryBooks::cached_position(const std::string& leg) {
  std::lock_guard lk(s_.ledger.data_lock);
  const ledger::PositionRecord* cached = s_.ledger.Position.find(leg);
  return cached ? std::optional(*cached) : std::nullopt;
}

void SessionEntryBooks::subscribe_leg(const std::string& leg) {
  prepare_position(s_, leg, kBlock);
}

ledger::PositionRecord SessionEntryBooks::fresh_position(const std::string& leg) {
  return recompute_position(s_, leg, kBlock);
}

double SessionEntryBooks::frozen_margin() { return get_frozen_margin(s_, "", kBlock); }

double SessionEntryBooks::frozen_commission() { return get_frozen_commission(s_, "", kBlock); }

ledger::AccountRecord SessionEntryBooks::funds() { return get_account(s_); }

accounting::FrozenPos SessionEntryBooks::frozen_pos(const std::string& leg) {
  return get_frozen_pos(s_, leg);
}

std::optional<ledger::PositionRecord> SessionEntryBooks::hold_in_cache(
    const std::string& leg, const accounting::FrozenPos& f) {
  std::lock_guard lk(s_.ledger.data_lock);
  ledger::PositionRecord* cached = s_.ledger.Position.find(leg);
  if (!cached) return std::nullopt;
  entry::hold_frozen(*cached, f);
  return *cached;
}

}  // namespace velmora::korvane::trader
