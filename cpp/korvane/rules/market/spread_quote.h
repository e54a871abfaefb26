// A spread's quote from the legs' latest quotes in the quote book, for the
// positions of a spread (leg one bought, leg two sold): its bid and ask are
// those of spread_price, with leg two's prices in leg one's contract.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::market {

// spread_price of two ticks.
SpreadQuote spread_quote(const ctp::CThostFtdcDepthMarketDataField& leg1,
                         const ctp::CThostFtdcDepthMarketDataField& leg2, double leg2_scale = 1.0);

// The same from the latest quotes of the quote book; none unless it holds both legs. The caller
// holds data_lock.
std::optional<SpreadQuote> spread_quote_of(const ledger::Ledger& books, const std::string& leg1,
                                           const std::string& leg2, double leg2_scale = 1.0);

}  // namespace velmora::korvane::trader::market
