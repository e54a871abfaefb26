// The per-leg steps of order entry before the money and volume checks: the
// legs of an order, the CZCE rule for a combination's legs, and the price at
// which a leg's costs are counted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::entry {

// The order's own id, or the two legs of a combination instrument (ProductClass "3"); none
// when a combination's id does not split into two legs.
std::optional<std::vector<std::string>> order_legs(const OrderTicket& t,
                                                   const ledger::InstrumentRecord& ins);

Refusal unsplittable_combination(const std::string& InstrumentID);

// On CZCE a leg of a spread order needs a two-sided quote inside its limits.
Verdict check_czce_leg(const OrderTicket& t, const std::string& exchange_id, const std::string& leg,
                       const ledger::QuoteRecord& leg_quote);

// The price of a leg's costs: a plain instrument's own limit price; otherwise the leg quote's
// last price within its limits, else its previous settlement. A price that is needed but has
// no quote, or is no number, refuses the order.
struct LegPrice {
  double price = 0.0;
  Verdict refusal;
};
LegPrice leg_cost_price(const OrderTicket& t, const std::string& leg,
                        const ledger::QuoteRecord* leg_quote);

}  // namespace velmora::korvane::trader::entry
