/*
 * Splits a spread's id into its legs and prices the spread from their quotes. Full quotes go
 * through LegQuote and spread_price, while spread_last_price reads two ticks directly; both rely
 * on difference, so the same limit check governs either way.
 */
#include "korvane/rules/market/spread.h"

#include <algorithm>
#include <cmath>

namespace velmora::korvane::trader::market {

std::optional<std::pair<std::string, std::string>> spread_legs(std::string_view InstrumentID) {
  std::string_view legs = InstrumentID;
  if (std::size_t blank = legs.rfind(' '); blank != std::string_view::npos)
    legs = legs.substr(blank + 1);
  std::size_t amp = legs.find('&');
  if (amp == std::string_view::npos || legs.find('&', amp + 1) != std::string_view::npos)
    return std::nullopt;
  // Only the number of "&" is checked, so "a&" passes with an empty second leg.
  return std::pair{std::string(legs.substr(0, amp)), std::string(legs.substr(amp + 1))};
}

LegQuote leg_of(const ctp::CThostFtdcDepthMarketDataField& q) {
  return LegQuote{q.LastPrice,
                  {q.AskPrice1, q.AskPrice2, q.AskPrice3, q.AskPrice4, q.AskPrice5},
                  {q.BidPrice1, q.BidPrice2, q.BidPrice3, q.BidPrice4, q.BidPrice5},
                  {q.AskVolume1, q.AskVolume2, q.AskVolume3, q.AskVolume4, q.AskVolume5},
                  {q.BidVolume1, q.BidVolume2, q.BidVolume3, q.BidVolume4, q.BidVolume5},
                  q.LowerLimitPrice,
                  q.UpperLimitPrice};
}

namespace {

// Leg one's price less leg two's (in leg one's contract), when each lies
// within its own leg's band.
template <class L1, class L2>
double difference(const L1& l1, double p1, const L2& l2, double p2, double leg2_scale = 1.0) {
  if (!within_limits(p1, l1.LowerLimitPrice, l1.UpperLimitPrice)) return NAN;
  // Leg two is held against its limits before scaling, since those are in its own contract. Prices
  // 100 and 40 with a scale of 2 then give 20.
  if (!within_limits(p2, l2.LowerLimitPrice, l2.UpperLimitPrice)) return NAN;
  return p1 - p2 * leg2_scale;
}

}  // namespace

SpreadQuote spread_price(const LegQuote& l1, const LegQuote& l2, double leg2_scale) {
  SpreadQuote s;
  s.LastPrice = difference(l1, l1.LastPrice, l2, l2.LastPrice, leg2_scale);
  double* ask[] = {&s.AskPrice1, &s.AskPrice2, &s.AskPrice3, &s.AskPrice4, &s.AskPrice5};
  double* bid[] = {&s.BidPrice1, &s.BidPrice2, &s.BidPrice3, &s.BidPrice4, &s.BidPrice5};
  int* askv[] = {&s.AskVolume1, &s.AskVolume2, &s.AskVolume3, &s.AskVolume4, &s.AskVolume5};
  int* bidv[] = {&s.BidVolume1, &s.BidVolume2, &s.BidVolume3, &s.BidVolume4, &s.BidVolume5};
  // Level i meets only level i of the other leg; depth is not added up. A price outside its limits
  // makes the spread's price NaN but leaves the volume as computed.
  for (int i = 0; i < 5; ++i) {
    // Buying the spread buys leg one at its ask and sells leg two at its bid.
    *ask[i] = difference(l1, l1.AskPrice[i], l2, l2.BidPrice[i], leg2_scale);
    *bid[i] = difference(l1, l1.BidPrice[i], l2, l2.AskPrice[i], leg2_scale);
    *askv[i] = std::min(l1.AskVolume[i], l2.BidVolume[i]);
    *bidv[i] = std::min(l1.BidVolume[i], l2.AskVolume[i]);
  }
  // The spread is lowest with leg one at its lower limit and leg two at its upper. Bands of 90 to
  // 110 and 40 to 50 give 40 to 70; leg2_scale plays no part here.
  s.LowerLimitPrice = l1.LowerLimitPrice - l2.UpperLimitPrice;
  s.UpperLimitPrice = l1.UpperLimitPrice - l2.LowerLimitPrice;
  return s;
}

double spread_last_price(const ctp::CThostFtdcDepthMarketDataField& leg1,
                         const ctp::CThostFtdcDepthMarketDataField& leg2) {
  return difference(leg1, leg1.LastPrice, leg2, leg2.LastPrice);
}

}  // namespace velmora::korvane::trader::market
