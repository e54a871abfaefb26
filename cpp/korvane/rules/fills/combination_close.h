// The close of a combination order: each of its trades on leg one closes its own volume on leg
// one and the same volume on leg two (the trades on leg two only tell the direction leg two is
// closed in). By exchange:
//
//   SHFE, INE   a pass over Volume of each leg's details, under the close-today rule of the
//               trade's flag; CFFEX the same without that rule.
//   DCE, GFEX   a pass over TimeFirstVolume of each leg (profits), a pass over Volume of each
//               leg's single details (margins), then each leg's combination details (margins),
//               those of the order's own combination first; the combinations touched are
//               rebalanced.
//   CZCE        leg one: single details (margins and profits), combination details, rebalancing;
//               then leg two the same, from candidates gathered afresh, so they include the lots
//               leg one's rebalancing released. Or, where the session says so: both legs' single
//               details, then both legs' combination details of any combination, from candidates
//               gathered once, and one rebalancing at the end.
//   other       nothing.
//
// Each leg closes at its own price with its own contract size; a leg detail closed through its
// combination keeps the margin of the lots it still holds (none where terms.clear_leg_margin).
// The caller holds data_lock.
#pragma once

#include <string>
#include <vector>

#include "korvane/rules/fills/release_legs.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

// One leg of the close: its instrument, the direction its trade took, its price.
struct ClosingLeg {
  const ledger::InstrumentRecord* ins = nullptr;
  char Direction = '\0';
  double Price = 0.0;
};

struct ComboClose {
  const ledger::TradeRecord* trade = nullptr;  // the trade on leg one; its Volume closes each leg
  std::string CombInstrumentID;                // the order's instrument
  ClosingLeg leg_one, leg_two;
  std::string TradingDay;
  // CZCE: each leg rebalances the combinations it touched before the next leg is gathered.
  bool rebalance_each_leg = true;
  // Each detail closed takes its leg's price as SettlementPrice.
  bool settle = true;
};

struct ComboCloseOutcome {
  int unmatched_leg_one = 0, unmatched_leg_two = 0;  // lots no record of the leg absorbed
  // Of those, the lots the leg's details hold in combinations the combination book does not hold
  // (close_fill.h: CloseOutcome::uncombined).
  int uncombined_leg_one = 0, uncombined_leg_two = 0;
  std::vector<std::string> legs_symbols;  // released combinations and legs
  std::vector<std::string> skipped;       // records passed over, one line each
};

// terms.share_profits is set here from the exchange; its lookups are the caller's.
ComboCloseOutcome close_combination(ledger::DetailBook& details,
                                    ledger::CombineDetailBook& combine_details,
                                    const ledger::InstrumentBook& instruments,
                                    const ComboClose& close, ReleaseTerms terms);

}  // namespace velmora::korvane::trader::fills
