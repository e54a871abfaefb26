// Lookups over the trade book, and the links between an order and its trades:
// an order and a trade belong together when their ExchangeID and OrderSysID
// are equal, which the ledger indexes both books by. The trade-return
// processing, the start-up loading, strategy code and the backtest ask them.
//
// The find_ and of_ forms give pointers into the books for a caller that holds
// data_lock; the get_ forms take data_lock themselves and give copies.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::orders {

// An order's legs: a spread's two ids, else the id itself. Throws std::invalid_argument for a
// spread id that does not name two legs.
std::vector<std::string> order_legs(const std::string& InstrumentID);

// The fill price of an order from its trades: the amount traded over the lots traded, for a
// spread leg one's amount less leg two's over leg one's lots; 0.0 while no lots are traded.
double fill_price(const std::string& InstrumentID, const ledger::TradeList& trades);

using ledger::OrderRecord;
using ledger::TradeRecord;

// The trades of InstrumentID (every trade when it is empty), in book order.
std::vector<const TradeRecord*> find_trades(const ledger::TradeBook& book,
                                            const std::string& InstrumentID);
std::vector<TradeRecord> get_symbol_trade(const ledger::Ledger& books,
                                          const std::string& InstrumentID);

// The order of the trade booked under trade_id: the first in book order that the exchange
// numbered as the trade says. Null while the trade or its order is not booked.
const OrderRecord* order_of_trade(const ledger::Ledger& books, const std::string& trade_id);
std::optional<OrderRecord> get_order_of_trade(const ledger::Ledger& books,
                                              const std::string& trade_id);

// The trades of the order booked under order_id, in book order, once they are all booked:
// their volumes add up to the order's VolumeTraded (twice that for a spread, whose fills are
// booked on both legs). Empty before that, after an over-fill, and for an order the exchange
// has not numbered.
std::vector<const TradeRecord*> trades_of_order(const ledger::Ledger& books,
                                                const std::string& order_id);
std::vector<TradeRecord> get_trade_of_order(const ledger::Ledger& books,
                                            const std::string& order_id);

// Gives the order its trades_list and its trade_price (for a spread, first leg less second
// leg) once all its trades are booked. Until then a list and price the order already has stay:
// a trade booked before the order's new VolumeTraded must not blank them. An order without a
// list gets an empty one; an id that names no two legs gets no fill price. The caller holds
// data_lock.
// A spread order's trades so far are its own when partial_spreads: leg one's trade alone
// gives it the trades and a fill price (leg two's trades adding nothing yet).
void attach_trades(const ledger::Ledger& books, OrderRecord& order, bool partial_spreads = false);

}  // namespace velmora::korvane::trader::orders
