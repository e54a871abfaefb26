// The backtest's lookups that its books answer otherwise than the trading session's: an order by
// its id alone, an order's trades as its fill listed them, and the order-risk counters. Each
// takes data_lock and answers copies.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/backtest/backtest_order_risk.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

// The order stored under order_id; none when the book holds none.
std::optional<ledger::OrderRecord> get_id_order(const ledger::Ledger& books,
                                                const std::string& order_id);

// The trades the order's fill listed; none for an order_id the book does not hold.
std::vector<ledger::TradeRecord> get_trade_of_order(const ledger::Ledger& books,
                                                    const std::string& order_id);

// The order-risk counters of InstrumentID over one state of both books.
accounting::UnsplitOrderRisk get_order_risk(const ledger::Ledger& books,
                                            const std::string& InstrumentID);

}  // namespace velmora::korvane::backtest
