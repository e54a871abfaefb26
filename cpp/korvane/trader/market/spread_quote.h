// The best prices of a two-leg spread (leg one bought, leg two sold) from the quotes of its legs:
// the spread's ask is what buying it costs (leg one at its ask, leg two sold at its bid), its bid
// what selling it brings (leg one at its bid, leg two bought back at its ask).
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "korvane/trader/ledger/ledger.h"

namespace velmora::korvane::trader::market {

struct SpreadQuote {
  double BidPrice1 = NAN;
  double AskPrice1 = NAN;
};

// A leg's price counts only within that leg's own limits (bounds included); a spread price that
// needs a price outside them, or a missing one (NaN), is NaN.
//
// leg2_scale converts leg two's prices into leg one's contract: leg two's contract size over leg
// one's. Legs of one size (the rule) give 1, and the prices are the plain differences.
SpreadQuote spread_quote(const ctp::CThostFtdcDepthMarketDataField& leg1,
                         const ctp::CThostFtdcDepthMarketDataField& leg2, double leg2_scale = 1.0);

// The same from the latest quotes of the quote book; none unless it holds both legs. The caller
// holds data_lock.
std::optional<SpreadQuote> spread_quote_of(const ledger::Ledger& books, const std::string& leg1,
                                           const std::string& leg2, double leg2_scale = 1.0);

}  // namespace velmora::korvane::trader::market
