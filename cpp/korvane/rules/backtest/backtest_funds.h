// The backtest's funds record and the one formula both its fills and its marked quotes apply:
//
//   Balance    = PreBalance + PositionProfit + CloseProfit + CashIn - Commission
//   Available  = Balance - the position profit when positive - CurrMargin - the frozen amounts
//                and the delivery margin (all 0 in a backtest)
//   risk_ratio = CurrMargin / Balance, 0.0 for a zero Balance
//
// PreBalance stays the starting balance for the whole run, a new trading day included;
// Commission and CloseProfit add up over the run. NaN is no error: a NaN profit or margin flows
// into the figures that use it, though funds with a figure that is not finite are never booked
// (funds_finite).
#pragma once

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

// The funds a backtest starts with: Balance, Available and PreBalance the starting balance, the
// profits, the margin and the risk ratio 0.0, every other field 0.
ledger::AccountRecord starting_funds(double balance);

// Margin: the sum of every position record's margin. Profits: PositionProfit and float_profit
// summed over every position record, a side counted only while it holds contracts.
double positions_margin(const ledger::PositionBook& positions);
void sum_profits(const ledger::PositionBook& positions, ledger::AccountRecord& funds);

// Balance, Available and risk_ratio from the other fields, in that order.
void apply_funds_formula(ledger::AccountRecord& funds);

// Whether every figure of the funds (the money fields, the profits and the risk ratio) is a
// finite number: funds that are not are never booked.
bool funds_finite(const ledger::AccountRecord& funds);

// The funds fields of a record made when the backtest began (a record without them gets them,
// all 0).
ctp::CThostFtdcTradingAccountField& funds_fields(ledger::AccountRecord& funds);

}  // namespace velmora::korvane::backtest
