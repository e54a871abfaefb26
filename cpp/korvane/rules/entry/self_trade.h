// The self-trade check of a limit order: an own order of the other side that
// rests at the best price, which the new order would reach.
#pragma once

#include <span>

#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/rules/orders/order_lookups.h"

namespace velmora::korvane::trader::entry {

// The own orders the new order could meet: alive, same instrument, the other side.
orders::OrderFilter self_trade_filter(const OrderTicket& t);

// `opposite` holds the orders that self_trade_filter selects, in book order; the first that
// rests at the quote's best price on its side and that the new limit price reaches refuses the
// order. An own order behind the best price does not.
Verdict check_self_trade(const OrderTicket& t, std::span<const ledger::OrderRecord> opposite,
                         const ledger::QuoteRecord& quote);

}  // namespace velmora::korvane::trader::entry
