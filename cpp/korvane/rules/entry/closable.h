// The closable-volume check of a closing order, one leg at a time: the
// position on the side the leg closes, less what working closing orders hold.
#pragma once

#include <string>

#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/position_record.h"

namespace velmora::korvane::trader::entry {

// The direction a leg trades: a spread's first leg the order's own, its second the opposite
// unless the combination's strategy keeps the direction (market/comb_strategy.h); any other
// order its own.
std::string leg_direction(const OrderTicket& t, const std::string& leg, const std::string& leg1,
                          bool second_opposite = true);

// Puts the contracts that working closing orders hold into the position record's frozen volumes.
void hold_frozen(ledger::PositionRecord& position, const accounting::FrozenPos& f);

// `position` already holds the frozen closing volumes of the moment. On SHFE and INE
// "CloseToday" draws on today's lots and "Close" on earlier ones; elsewhere both draw on the
// whole side, less the frozen volume booked under the today keys. A volume equal to what is
// available passes.
Verdict check_closable(const OrderTicket& t, const std::string& leg,
                       const std::string& leg_exchange, const std::string& leg_direction,
                       const ledger::PositionRecord& position);

}  // namespace velmora::korvane::trader::entry
