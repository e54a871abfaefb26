/*
 * Tests whether one leg of a closing order fits into the lots it may close. leg_direction gives
 * the side the leg trades, and check_closable compares the order's volume with the opposite
 * holding. It takes the frozen volumes from the position record itself, so hold_frozen has to fill
 * them in first, or lots tied up by working orders would count as free.
 */
#include "korvane/rules/entry/closable.h"

#include "core/text.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::entry {

std::string leg_direction(const OrderTicket& t, const std::string& leg, const std::string& leg1,
                          bool second_opposite) {
  // For a spread sold with opposite legs, leg one sells and leg two buys.
  if (!market::is_spread(t.InstrumentID) || leg == leg1 || !second_opposite) return t.Direction;
  return t.Direction == "Sell" ? "Buy" : "Sell";
}

void hold_frozen(ledger::PositionRecord& position, const accounting::FrozenPos& f) {
  position.short_frozen_today = f.short_frozen_today;
  position.long_frozen_today = f.long_frozen_today;
  position.short_frozen_his = f.short_frozen_his;
  position.long_frozen_his = f.long_frozen_his;
}

Verdict check_closable(const OrderTicket& t, const std::string& leg,
                       const std::string& leg_exchange, const std::string& leg_direction,
                       const ledger::PositionRecord& p) {
  const bool buy = leg_direction == "Buy";  // a buy closes the short side
  int available = 0;
  const char* text = nullptr;
  if (accounting::flags_close_today(leg_exchange)) {
    if (t.Offset == "CloseToday") {
      // With 5 short lots of today and 2 of them frozen, a buy of 3 passes and a buy of 4 is
      // refused, naming 3 as available.
      available =
          buy ? p.pos_short_today - p.short_frozen_today : p.pos_long_today - p.long_frozen_today;
      text = buy ? "空头平今仓数量超过可用今持仓量,可用:" : "多头平今仓数量超过可用今持仓量,可用:";
    } else {
      available = buy ? p.pos_short_his - p.short_frozen_his : p.pos_long_his - p.long_frozen_his;
      text = buy ? "空头平昨仓数量超过可用昨持仓量,可用:" : "多头平昨仓数量超过可用昨持仓量,可用:";
    }
  } else {
    available = buy ? p.pos_short - p.short_frozen_today : p.pos_long - p.long_frozen_today;
    text = buy ? "空头平仓数量超过可用持仓量,可用:" : "多头平仓数量超过可用持仓量,可用:";
  }
  if (t.Volume <= available) return std::nullopt;
  return order_refusal(":" + leg + text + core::repr_int(available));
}

}  // namespace velmora::korvane::trader::entry
