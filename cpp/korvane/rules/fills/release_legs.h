// Release of combination legs: when a close takes lots from one side of exchange combinations,
// the other sides give up the same lots. They leave the combination detail and the leg detail
// behind it (each with its margin in proportion) and move into a plain detail of the same lots
// (trade type "0"), an ordinary position from then on with margin of its own: at the opening
// price for lots opened today, at the last settlement price for earlier ones, as any lot is
// margined. The caller holds data_lock over the close and this release.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

// What the release asks of its caller. The margin rates must be at hand without a query: the
// caller holds data_lock, which the query-answer consumer needs to deliver one.
struct ReleaseTerms {
  accounting::InstrumentLookup instruments;
  accounting::MarginLookup margins;  // futures legs only; an option leg keeps its own rates
  // Whether the released lots' share of the leg's profits goes into the plain detail (as on
  // CZCE). Else (as on DCE and GFEX, where lots are counted by TimeFirstVolume, which the leg
  // keeps) a new plain detail starts at 0.0 and the leg keeps its profits: it still counts the
  // released lots, and the close profit it booked stays on it: booked money is never dropped.
  bool share_profits = false;
  // Whether the leg detail the lots leave keeps no margin (as in a backtest, where a closed leg's
  // detail keeps none either); else it keeps the margin of the lots it still holds.
  bool clear_leg_margin = false;
  // Tells the lots opened today (margined at their opening price) from earlier ones.
  std::string TradingDay;
};

// The margin ratios of lots that move between a leg and a combination: by money, per contract
// and the exchange's. An option leg keeps the rates of its detail; a future takes the rates of
// its side (Direction "0" long, else short).
struct LegRatios {
  double money = 0.0, volume = 0.0, exchange = 0.0;
};
LegRatios leg_ratios(const std::string& InstrumentID, char Direction,
                     const ledger::PositionDetailRecord& leg, const ledger::InstrumentRecord& ins,
                     const accounting::MarginLookup& margins);

struct ReleaseOutcome {
  int released = 0;                       // lots the surplus sides gave up
  std::vector<std::string> legs_symbols;  // the combinations and legs changed, for their positions
  std::vector<std::string> skipped;       // records passed over, one line each
};

// Releases at most E lots from the combination detail under combine_key; returns how many.
// Each leg's margin is priced with its own instrument's multiplier.
int release_one(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                const std::string& combine_key, int E, const ReleaseTerms& terms,
                ReleaseOutcome& out);

// After a single-leg close: each combination the close took lots from (ComTradeIDs, first
// touched first, each with the LegID of its other side) is rebalanced (below), so its other side
// gives up the surplus it holds over what the traded side keeps: exactly the lots taken, and never
// a combined lot left without its partner, however the close took them.
ReleaseOutcome release_legs(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                            const std::vector<std::pair<std::string, int>>& ComTradeIDs,
                            const ReleaseTerms& terms);

// Releases up to volume lots from side LegID of combination ComTradeID, by open day, then trade
// number; returns the volume still to release.
int release_side(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                 const std::string& ComTradeID, int LegID, int volume, const ReleaseTerms& terms,
                 ReleaseOutcome& out);

// After a close: each combination named (in the given order) whose two sides no longer hold the
// same lots releases the surplus of its larger side, so that both sides hold what the smaller one
// holds; the lots released are added to out.released.
void rebalance(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
               const std::vector<std::string>& ComTradeIDs, const ReleaseTerms& terms,
               ReleaseOutcome& out);

}  // namespace velmora::korvane::trader::fills
