// An order's own trades in the trade book, and its fill price from them.
// The caller holds data_lock.
#pragma once

#include <string>
#include <vector>

#include "korvane/trader/ledger/ledger.h"

namespace velmora::korvane::trader::books {

// Copies of the trades of the order, in trade-book order, when their volumes
// add up to its traded volume (twice that for a spread); else none.
std::vector<ledger::TradeRecord> get_trade_of_order(const ledger::Ledger& books,
                                                    const std::string& order_id);

// Sets the order's trades_list, and its trade_price when it has trades.
void attach_trades(const ledger::Ledger& books, ledger::OrderRecord& order);

}  // namespace velmora::korvane::trader::books
