#include "korvane/sessions/live/order_leg_checks.h"

#include <mutex>
#include <optional>
#include <string>

#include "korvane/rules/combinations/comb_strategy.h"
#include "korvane/rules/entry/closable.h"
#include "korvane/rules/entry/funds_check.h"
#include "korvane/rules/entry/leg_checks.h"
#include "korvane/rules/entry/order_limits.h"
#include "korvane/rules/market/spread.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/money_operations.h"
#include "korvane/sessions/live/position_cache.h"
#include "korvane/sessions/live/quote_queries.h"
#include "korvane/sessions/live/rate_lookups.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

using entry::OrderTicket;
using entry::Verdict;

std::optional<ledger::InstrumentRecord> instrument_of(TraderApi& s, const std::string& id) {
  std::lock_guard lk(s.ledger.data_lock);
  const ledger::InstrumentRecord* r = s.ledger.ProductPropertyDict.find(id);
  return r ? std::optional(*r) : std::nullopt;
}

// The leg's quote as get_quote gives it: from the quote book, else a snapshot; none when the
// snapshot could not be had.
std::optional<ledger::QuoteRecord> leg_quote(TraderApi& s, const std::string& leg) {
  RequestPtr q = requests::request_from_values({{"InstrumentID", leg}, {"wait_return", true}});
  return get_quote(s, q).quote;
}

// The opening leg's need against the funds not tied up yet. The rates are looked up (block)
// first, so that the position's margin rates and a sold option's trade cost are in place.
Verdict check_leg_funds(TraderApi& s, const OrderTicket& t, const std::string& leg,
                        double LastPrice, const ledger::PositionRecord& position,
                        const ledger::CommissionRates& rates) {
  const double margins = get_frozen_margin(s, "", true);
  const double commissions = get_frozen_commission(s, "", true);
  std::optional<ledger::InstrumentRecord> ins = instrument_of(s, leg);
  entry::LegCosts c;
  c.LastPrice = LastPrice;
  c.leg = ins ? &*ins : nullptr;
  c.rates = rates;
  c.position = &position;
  if (ins && ins->trade_cost) c.trade_cost = *ins->trade_cost;
  const double available = entry::available_funds(get_account(s), margins, commissions);
  return entry::check_funds(entry::leg_need(t, c), available);
}

// The closing leg against its position less what working closes hold. The frozen volumes of the
// moment go into the cached position too, so the cache shows them whatever the outcome.
Verdict check_leg_closable(TraderApi& s, const OrderTicket& t, const std::string& leg,
                           const std::string& leg_exchange, const std::string& direction,
                           ledger::PositionRecord position) {
  const accounting::FrozenPos f = get_frozen_pos(s, leg);
  auto frozen_into = [&](ledger::PositionRecord& p) {
    p.short_frozen_today = f.short_frozen_today;
    p.long_frozen_today = f.long_frozen_today;
    p.short_frozen_his = f.short_frozen_his;
    p.long_frozen_his = f.long_frozen_his;
  };
  {
    std::lock_guard lk(s.ledger.data_lock);
    if (ledger::PositionRecord* cached = s.ledger.Position.find(leg)) {
      frozen_into(*cached);
      position = *cached;
    } else {
      frozen_into(position);
    }
  }
  return entry::check_closable(t, leg, leg_exchange, direction, position);
}

}  // namespace

Verdict check_legs(TraderApi& s, const OrderTicket& t, const core::NamedValues& i,
                   const ledger::InstrumentRecord& ins) {
  const auto legs = entry::order_legs(t, ins);
  if (!legs) return entry::unsplittable_combination(t.InstrumentID);
  const std::string& leg1 = legs->front();
  const bool opening = t.Offset == "Open";
  std::optional<bool> second_opposite;
  for (const std::string& leg : *legs) {
    if (const core::Value* e = i.find("ctp_error"); e && core::truthy(*e)) break;
    const std::optional<ledger::InstrumentRecord> leg_ins = instrument_of(s, leg);
    if (!leg_ins) return entry::unknown_instrument(leg);
    if (!second_opposite)
      second_opposite =
          combinations::leg_two_opposite(combinations::comb_strategy(t.InstrumentID), &*leg_ins)
              .value_or(true);
    const std::optional<ledger::QuoteRecord> quote = leg_quote(s, leg);
    if (market::is_spread(t.InstrumentID) && ins.ExchangeID == "CZCE") {
      if (!quote) return entry::no_quote(leg);
      if (auto r = entry::check_czce_leg(t, ins.ExchangeID, leg, *quote)) return r;
    }
    // A closing order needs no cost price: only an opening one is refused without it.
    const entry::LegPrice price = entry::leg_cost_price(t, leg, quote ? &*quote : nullptr);
    if (opening && price.refusal) return price.refusal;
    ledger::CommissionRates rates;
    if (!leg_ins->is_option()) {
      get_symbol_marginrate(s, leg, true);
      rates = get_symbol_commission(s, leg, true).value_or(ledger::CommissionRates{});
    } else {
      TradeCostQuery q;
      q.InputPrice = price.price;
      get_option_marginrate(s, leg, q, true);
      rates = get_option_commission(s, leg, true).commission.value_or(ledger::CommissionRates{});
    }
    const ledger::PositionRecord position = get_position(s, leg, true, false);
    const Verdict r = opening ? check_leg_funds(s, t, leg, price.price, position, rates)
                              : check_leg_closable(
                                    s, t, leg, leg_ins->ExchangeID,
                                    entry::leg_direction(t, leg, leg1, *second_opposite), position);
    if (r) return r;
  }
  return std::nullopt;
}

}  // namespace velmora::korvane::trader
