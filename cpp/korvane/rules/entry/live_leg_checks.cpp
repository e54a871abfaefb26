#include "korvane/rules/entry/live_leg_checks.h"

#include <optional>
#include <string>

#include "korvane/rules/entry/closable.h"
#include "korvane/rules/entry/funds_check.h"
#include "korvane/rules/entry/leg_checks.h"
#include "korvane/rules/entry/order_limits.h"
#include "korvane/rules/market/comb_strategy.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::entry {

namespace {

// The leg's rates: a future's margin rates are looked up first, an option's trade cost at the
// leg's cost price, so that its position finds them; the commission rates are answered.
ledger::CommissionRates leg_rates(LiveEntryBooks& books, const std::string& leg,
                                  const ledger::InstrumentRecord& leg_ins, double price) {
  if (!leg_ins.is_option()) {
    books.look_up_margin(leg);
    return books.commission(leg);
  }
  books.look_up_option_margin(leg, price);
  return books.option_commission(leg);
}

// The leg's position: the cached record, else, the leg subscribed first, computed afresh.
ledger::PositionRecord leg_position(LiveEntryBooks& books, const std::string& leg) {
  if (std::optional<ledger::PositionRecord> cached = books.cached_position(leg)) return *cached;
  books.subscribe_leg(leg);
  return books.fresh_position(leg);
}

// The opening leg's need against the funds not tied up yet.
Verdict check_leg_funds(LiveEntryBooks& books, const OrderTicket& t, const std::string& leg,
                        double LastPrice, const ledger::PositionRecord& position,
                        const ledger::CommissionRates& rates) {
  const double margins = books.frozen_margin();
  const double commissions = books.frozen_commission();
  std::optional<ledger::InstrumentRecord> ins = books.instrument(leg);
  LegCosts c;
  c.LastPrice = LastPrice;
  c.leg = ins ? &*ins : nullptr;
  c.rates = rates;
  c.position = &position;
  if (ins && ins->trade_cost) c.trade_cost = *ins->trade_cost;
  const double available = available_funds(books.funds(), margins, commissions);
  return check_funds(leg_need(t, c), available);
}

// The closing leg against its position less what working closes hold. The frozen volumes of the
// moment go into the cached position too, so the cache shows them whatever the outcome.
Verdict check_leg_closable(LiveEntryBooks& books, const OrderTicket& t, const std::string& leg,
                           const std::string& leg_exchange, const std::string& direction,
                           ledger::PositionRecord position) {
  const accounting::FrozenPos f = books.frozen_pos(leg);
  if (std::optional<ledger::PositionRecord> cached = books.hold_in_cache(leg, f))
    position = *cached;
  else
    hold_frozen(position, f);
  return check_closable(t, leg, leg_exchange, direction, position);
}

}  // namespace

Verdict check_live_legs(LiveEntryBooks& books, const OrderTicket& t,
                        const ledger::InstrumentRecord& ins, bool skip) {
  const auto legs = order_legs(t, ins);
  if (!legs) return unsplittable_combination(t.InstrumentID);
  if (skip) return std::nullopt;
  const std::string& leg1 = legs->front();
  const bool opening = t.Offset == "Open";
  std::optional<bool> second_opposite;
  for (const std::string& leg : *legs) {
    const std::optional<ledger::InstrumentRecord> leg_ins = books.instrument(leg);
    if (!leg_ins) return unknown_instrument(leg);
    if (!second_opposite)
      second_opposite =
          market::leg_two_opposite(market::comb_strategy(t.InstrumentID), &*leg_ins).value_or(true);
    const std::optional<ledger::QuoteRecord> quote = books.quote(leg);
    if (market::is_spread(t.InstrumentID) && ins.ExchangeID == "CZCE") {
      if (!quote) return no_quote(leg);
      if (auto r = check_czce_leg(t, ins.ExchangeID, leg, *quote)) return r;
    }
    // A closing order needs no cost price: only an opening one is refused without it.
    const LegPrice price = leg_cost_price(t, leg, quote ? &*quote : nullptr);
    if (opening && price.refusal) return price.refusal;
    const ledger::CommissionRates rates = leg_rates(books, leg, *leg_ins, price.price);
    const ledger::PositionRecord position = leg_position(books, leg);
    const Verdict r =
        opening ? check_leg_funds(books, t, leg, price.price, position, rates)
                : check_leg_closable(books, t, leg, leg_ins->ExchangeID,
                                     leg_direction(t, leg, leg1, *second_opposite), position);
    if (r) return r;
  }
  return std::nullopt;
}

}  // namespace velmora::korvane::trader::entry
