// Close commission of one position side on the exchanges whose close flag does not tell today's
// contracts from earlier ones: the side's trades are replayed in the order they happened and
// each close is split into contracts opened today (close-today rates) and contracts carried
// from earlier trading days (close rates).
//
// No price or date tells which contracts a close took, so the replay settles it by volumes
// alone: every open of the side in the book counts as opened today, and every earlier close of
// the side counts against those opens in full, also a close made before any open. A close is
// priced at the close-today rates for as many contracts as the opens so far exceed all earlier
// closes; the rest, and a whole close once the earlier closes have reached the opens, at the
// close rates.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

struct CloseCharge {
  const TradeRecord* trade = nullptr;
  double commission = 0.0;
};

// The side: opens in Direction with OffsetFlag, and closes in the other direction (any flag but
// OffsetFlag). Returns the commission of each close of the side, in the order they happened.
// trades are the instrument's trades in book order. Throws std::invalid_argument when a trade's
// date, time or number does not read (see ledger::in_close_order).
std::vector<CloseCharge> close_charges(std::span<const TradeRecord* const> trades, char Direction,
                                       char OffsetFlag, double VolumeMultiple,
                                       const CommissionRates& m);

// One close's commission, given the lots its side opened less those it closed before it in the
// order they happened (today_before; zero or less when none are left): as many lots as are left
// at the close-today rates, the rest at the close rates. The trade book counts today_before as
// trades come (ledger/close_split_tally.h); close_charges replays it.
double split_close_commission(const TradeRecord& close, long long today_before,
                              double VolumeMultiple, const CommissionRates& m);

// The side's whole close commission, or, with a TradeID, the commission of the first close of
// the side that carries it: 0 when no close does, an open carrying it included.
double calculate_trade_commission(std::span<const TradeRecord* const> trades, char Direction,
                                  char OffsetFlag, const std::string& TradeID,
                                  double VolumeMultiple, const CommissionRates& m);

}  // namespace velmora::korvane::trader::accounting
