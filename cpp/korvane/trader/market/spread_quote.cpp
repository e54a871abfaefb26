/*
 * Prices a two-leg spread from opposite sides of its legs' quotes, each price checked against its
 * own leg's limits first. The book lookup hands its two quotes to the same calculation, so both
 * entries follow one rule.
 */
#include "korvane/trader/market/spread_quote.h"

namespace velmora::korvane::trader::market {

namespace {

using Tick = ctp::CThostFtdcDepthMarketDataField;

// Every comparison with NaN is false, so a missing price or limit fails.
bool within_limits(const Tick& q, double price) {
  return q.LowerLimitPrice <= price && price <= q.UpperLimitPrice;
}

double difference(const Tick& leg1, double p1, const Tick& leg2, double p2, double leg2_scale) {
  if (!within_limits(leg1, p1) || !within_limits(leg2, p2)) return NAN;
  // With p1 at 100, p2 at 30 and a scale of 2 the result is 40.
  return p1 - p2 * leg2_scale;
}

}  // namespace

SpreadQuote spread_quote(const Tick& leg1, const Tick& leg2, double leg2_scale) {
  SpreadQuote s;
  // Ask and bid are judged separately, so one can be NaN while the other holds.
  s.AskPrice1 = difference(leg1, leg1.AskPrice1, leg2, leg2.BidPrice1, leg2_scale);
  s.BidPrice1 = difference(leg1, leg1.BidPrice1, leg2, leg2.AskPrice1, leg2_scale);
  return s;
}

std::optional<SpreadQuote> spread_quote_of(const ledger::Ledger& books, const std::string& leg1,
                                           const std::string& leg2, double leg2_scale) {
  const ledger::QuoteRecord* q1 = books.Quote.find(leg1);
  const ledger::QuoteRecord* q2 = books.Quote.find(leg2);
  if (!q1 || !q2) return std::nullopt;
  return spread_quote(*q1, *q2, leg2_scale);
}

}  // namespace velmora::korvane::trader::market
