#include "korvane/sessions/live/live_trade_returns.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/span.h"
#include "core/text.h"
#include "korvane/sessions/live/detail_reload.h"
#include "korvane/sessions/live/live_rates.h"
#include "korvane/sessions/live/money_operations.h"
#include "korvane/sessions/live/live_order_returns.h"
#include "korvane/sessions/live/position_cache.h"
#include "korvane/sessions/live/position_compute.h"
#include "korvane/sessions/live/rate_lookups.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

SessionTradeDesk::SessionTradeDesk(TraderApi& s) : TradingDesk(s), s_(s) {}

void SessionTradeDesk::push(answers::Event e) { SessionOutbox(s_, 0).push_event(std::move(e)); }

void SessionTradeDesk::query(const std::string& reqfuncname, const std::string& InstrumentID) {
  quiet_query(s_, reqfuncname, InstrumentID.empty() ? nullptr : &InstrumentID);
}

std::string SessionTradeDesk::front_session() { return SessionOutbox(s_, 0).front_session(); }

std::string SessionTradeDesk::next_com_trade_id() { return std::to_string(++s_.ComTradeID); }

accounting::PositionTerms SessionTradeDesk::position_rates(const std::string& InstrumentID) {
  try {
    return position_terms_of(s_, InstrumentID, true);
  } catch (const std::exception& e) {
    // The booking notes the trades it cannot value; the rates are only missing here.
    s_.log(core::now_str() + " -成交合约" + InstrumentID + "的持仓费率无法取得:" + e.what() + "\n",
           false);
    return {};
  }
}

ledger::PositionRecord SessionTradeDesk::fresh_position(const std::string& InstrumentID) {
  return get_position(s_, InstrumentID, true, true);
}

double SessionTradeDesk::option_margin(const ledger::TradeRecord& t) {
  TradeCostQuery q;
  q.InputPrice = t.Price;
  if (t.HedgeFlag != '\0') q.HedgeFlag = std::string(1, t.HedgeFlag);
  return get_option_magin(s_, t.InstrumentID, q, true).value_or(0.0);
}

ledger::MarginRates SessionTradeDesk::cached_margin(const std::string& InstrumentID) {
  return LiveRates(s_, false).margin(InstrumentID);
}

accounting::FillCharges SessionTradeDesk::charges(const std::vector<ledger::TradeRecord>& trades) {
  accounting::FillCharges c;
  c.FrozenMargin = get_frozen_margin(s_, "", true);
  c.FrozenCommission = get_frozen_commission(s_, "", true);
  c.CurrMargin = get_pos_margin(s_);
  // Each trade by its own key: both sides of a trade with oneself carry one TradeID.
  for (const ledger::TradeRecord& t : trades) {
    c.commissions.push_back(get_trade_commission(s_, {t.InstrumentID, "", t.trade_id}, true));
    c.commission += c.commissions.back();
  }
  return c;
}

std::uint64_t SessionTradeDesk::orders_booked() {
  std::lock_guard lk(s_.orders_booked_lock);
  return s_.orders_booked;
}

void SessionTradeDesk::await_order(std::uint64_t seen, double seconds) {
  std::unique_lock lk(s_.orders_booked_lock);
  s_.order_booked.wait_for(lk, std::chrono::duration<double>(seconds),
                           [&] { return s_.orders_booked != seen; });
}

void SessionTradeDesk::await_order_returns(std::uint64_t through,
                                           std::chrono::steady_clock::time_point deadline) {
  // A release or a lost front wakes it (TraderApi::wake_trade_waits).
  std::unique_lock lk(s_.orders_booked_lock);
  s_.order_booked.wait_until(lk, deadline,
                             [&] { return s_.order_side_handled >= through || stopping(); });
}

bool SessionTradeDesk::await_last_orders(std::chrono::steady_clock::time_point deadline) {
  // The API was released before the stop item: no order return is routed after this count.
  const std::uint64_t through = s_.order_side_routed;
  auto ended = [&] { return s_.closing() || !s_.is_login; };
  std::unique_lock lk(s_.orders_booked_lock);
  s_.order_booked.wait_until(lk, deadline,
                             [&] { return s_.order_side_handled >= through || ended(); });
  return !ended();
}

void TraderApi::wake_trade_waits() {
  // Through the lock, so that a trade that has just found no reason to stop is already waiting.
  { std::lock_guard lk(orders_booked_lock); }
  order_booked.notify_all();
}

bool SessionTradeDesk::stopping() { return s_.released() || s_.closing() || !s_.is_login; }

bool SessionTradeDesk::session_ended() { return s_.ended(); }

fills::DetailLoad SessionTradeDesk::detail_load() {
  std::lock_guard lk(s_.detail_load_lock);
  return s_.detail_load.load;
}

// Woken as the load is put in or dropped (wake_trade_waits), and by a release or a lost front.
bool SessionTradeDesk::await_detail_load(std::uint64_t seq, const ctp::CThostFtdcTradeField& t,
                                         std::chrono::steady_clock::time_point arrival) {
  // Read before the short lock, which front_lock never comes after.
  const int generation = s_.current_generation();
  const linkwell::TimePoint held_until = arrival + core::span_of(core::settings().detail_settle_hold);
  std::unique_lock lk(s_.orders_booked_lock);
  while (!stopping()) {
    const DetailReloadWait wait = detail_reload_wait(s_, seq, generation, t, held_until);
    if (wait.taken) return true;
    if (!wait.until) return false;
    s_.order_booked.wait_until(lk, *wait.until);
  }
  return false;
}

void SessionTradeDesk::reload_details() { ask_detail_reload(s_); }

}  // namespace velmora::korvane::trader
