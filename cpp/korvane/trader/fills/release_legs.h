// Release of combination legs: when a close takes lots from one side of exchange combinations,
// the other sides give up the same lots. They leave the combination detail (with its margin in
// proportion) and the leg detail behind it (with its profits in proportion) and move into a plain
// detail of the same lots (trade type "0"), an ordinary position from then on with margin of its
// own. The caller holds data_lock over the close and this release.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "korvane/trader/accounting/rate_source.h"
#include "korvane/trader/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

// What the release asks of its caller. The margin rates must be at hand without a query: the
// caller holds data_lock, which the query-answer consumer needs to deliver one.
struct ReleaseTerms {
  accounting::InstrumentLookup instruments;
  accounting::MarginLookup margins;  // futures legs only; an option leg keeps its own rates
  // Whether the released lots' share of the leg's profits goes into the plain detail (as on
  // CZCE); else it starts at 0.0 (as on DCE and GFEX).
  bool share_profits = false;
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
  int unreleased = 0;                     // release volume no other side held
  std::vector<std::string> legs_symbols;  // the combinations and legs changed, for their positions
  std::vector<std::string> skipped;       // records passed over, one line each
};

// Releases at most E lots from the combination detail under combine_key; returns how many.
// Each leg's margin is priced with its own instrument's multiplier.
int release_one(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                const std::string& combine_key, int E, const ReleaseTerms& terms,
                ReleaseOutcome& out);

// After a single-leg close: volume lots from the sides ComTradeIDs names (ComTradeID, LegID of
// the side to release), combination by combination in the given order, and within one by open
// day, then trade number.
ReleaseOutcome release_legs(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                            const std::vector<std::pair<std::string, int>>& ComTradeIDs, int volume,
                            const ReleaseTerms& terms);

// Releases up to volume lots from side LegID of combination ComTradeID, by open day, then trade
// number; returns the volume still to release.
int release_side(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                 const std::string& ComTradeID, int LegID, int volume, const ReleaseTerms& terms,
                 ReleaseOutcome& out);

// After a combination order's close: each combination named (in the given order) whose two sides
// no longer hold the same lots releases the surplus of its larger side, so that both sides hold
// what the smaller one holds.
void rebalance(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
               const std::vector<std::string>& ComTradeIDs, const ReleaseTerms& terms,
               ReleaseOutcome& out);

}  // namespace velmora::korvane::trader::fills
