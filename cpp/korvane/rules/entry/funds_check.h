// The funds check of an opening order, one leg at a time: the leg's margin or
// premium plus its commission against the funds not yet tied up.
#pragma once

#include <optional>

#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/position_record.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::entry {

// Balance less a positive position profit, the margin in use, the larger of the frozen margin
// of the alive orders (`margins`) and the account's, likewise for the commission, the frozen
// cash and the delivery margin. NaN without a funds record.
double available_funds(const ledger::AccountRecord& account, double margins, double commissions);

// What one leg of the order needs. Both legs of a spread take the order's own direction.
struct LegCosts {
  double LastPrice = 0.0;                            // the leg's cost price
  const ledger::InstrumentRecord* leg = nullptr;     // VolumeMultiple and the option test
  ledger::CommissionRates rates;                     // OpenRatioByMoney, OpenRatioByVolume
  const ledger::PositionRecord* position = nullptr;  // margin rates of a future
  ledger::OptionTradeCost trade_cost;                // a sold option's margin parts
};
// NaN when the leg record, or a future leg's position, is missing.
double leg_need(const OrderTicket& t, const LegCosts& c);

// Refused when the need exceeds the available funds, or when either is not a number: no funds
// record, or a NaN in it, must not let every opening order pass.
Verdict check_funds(double need, double available);

}  // namespace velmora::korvane::trader::entry
