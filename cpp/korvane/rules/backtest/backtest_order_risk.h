// The exchanges' order-behaviour counters as a backtest answers them: the trading session's
// counters over the backtest's books, with orders counted by the legs they name, under seven keys
// (a backtest keeps no split of its repeats into opening and closing orders), and the ratio fixed
// by the backtest's own exchange rule.
#pragma once

#include <span>
#include <string>

#include "korvane/rules/accounting/order_risk.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

// The counters of InstrumentID (the whole account for the empty id). otr: 0 while no order
// counts; the measured ratio once a counted order is done with a fill; else 1 on SHFE and INE and
// for an id holding a capital T (treasury futures), 3 on DCE, CZCE, GFEX and CFFEX, and 1, as on
// SHFE, for any other exchange, for an id without instrument record and for the whole account.
accounting::UnsplitOrderRisk backtest_order_risk(std::span<const ledger::OrderRecord> orders,
                                                 std::span<const ledger::TradeRecord> trades,
                                                 const std::string& InstrumentID,
                                                 const accounting::InstrumentLookup& instruments);

}  // namespace velmora::korvane::backtest
