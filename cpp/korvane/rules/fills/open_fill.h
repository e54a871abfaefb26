// Opening fills: a trade that opens becomes one new position detail; a fill of a leg of a
// combination order also becomes a leg detail without margin plus one combination detail, whose
// margin the caller puts on the larger leg once the whole batch is booked.
//
// Nothing here takes data_lock or looks anything up: the caller holds the lock around the call
// and hands in the rates it fetched beforehand, so the live session and the backtest's idle
// trade-return copy book the same.
#pragma once

#include <string>

#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

// The margin an opening trade holds, and the exchange's part of it.
struct OpenMargin {
  double Margin = 0.0;
  double ExchMargin = 0.0;
};

// V × (P × M × rate + per-lot amount) for futures; a bought option holds none, a sold one
// option_margin (the per-lot margin at the trade's price) for each lot, on both figures.
OpenMargin opening_margin(const ledger::TradeRecord& t, const ledger::InstrumentRecord& ins,
                          const accounting::PositionTerms& rates, double option_margin);

// The new detail of an opening trade; TimeFirstVolume holds the lots only on DCE and GFEX.
ledger::PositionDetailRecord opening_detail(const ledger::TradeRecord& t, const OpenMargin& m,
                                            const accounting::PositionTerms& rates);

// Stores the detail of a single-leg opening trade; false (the book unchanged) when a detail
// under its key is already there, as for a trade booked twice. futures_margin_free: a futures
// detail opens without margin (an option's stays as its side gives).
bool open_fill(ledger::DetailBook& details, const ledger::TradeRecord& t,
               const ledger::InstrumentRecord& ins, const accounting::PositionTerms& rates,
               double option_margin, bool futures_margin_free = false);

// What the booking of one leg fill leaves for the end of the batch.
struct OpenedLeg {
  OpenMargin margin;      // the leg's margin, summed per leg by the caller
  std::string mk_combin;  // the combination detail's key, stored now or earlier
  int LegID = 0;
};

// A fill of leg LegID (0 or 1) of the combination order on CombInstrumentID: a leg detail
// without margin and a combination detail, each stored only when its key is new.
OpenedLeg open_leg_fill(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                        const ledger::TradeRecord& t, const ledger::InstrumentRecord& ins,
                        const accounting::PositionTerms& rates, double option_margin,
                        const std::string& ComTradeID, const std::string& CombInstrumentID,
                        int LegID);

}  // namespace velmora::korvane::trader::fills
