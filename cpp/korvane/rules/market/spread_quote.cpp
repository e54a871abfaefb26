/*
 * Prices a spread from two ticks, or from the stored quotes of two legs, by reducing each to a
 * LegQuote for spread_price.
 */
#include "korvane/rules/market/spread_quote.h"

namespace velmora::korvane::trader::market {

SpreadQuote spread_quote(const ctp::CThostFtdcDepthMarketDataField& leg1,
                         const ctp::CThostFtdcDepthMarketDataField& leg2, double leg2_scale) {
  return spread_price(leg_of(leg1), leg_of(leg2), leg2_scale);
}

std::optional<SpreadQuote> spread_quote_of(const ledger::Ledger& books, const std::string& leg1,
                                           const std::string& leg2, double leg2_scale) {
  const ledger::QuoteRecord* q1 = books.Quote.find(leg1);
  const ledger::QuoteRecord* q2 = books.Quote.find(leg2);
  if (!q1 || !q2) return std::nullopt;
  // The quote is returned by value, so it stays usable after the caller releases the lock.
  return spread_quote(*q1, *q2, leg2_scale);
}

}  // namespace velmora::korvane::trader::market
