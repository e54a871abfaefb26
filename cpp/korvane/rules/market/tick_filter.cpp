/*
 * Decides whether one depth quote repeats another by comparing the traded volume and then the book
 * levels through one helper, stopping at the first difference.
 */
#include "korvane/rules/market/tick_filter.h"

namespace velmora::korvane::trader::market {

namespace {

bool same_level(int v1, double p1, int v2, double p2) {
  if (v1 != v2) return false;
  // The price of an empty level says nothing, so 0 lots at 10.0 match 0 lots at 10.2, while 5 lots
  // at those two prices differ. Prices are compared exactly, with no tolerance.
  return v1 == 0 || p1 == p2;
}

}  // namespace

bool unchanged(const ctp::CThostFtdcDepthMarketDataField& q,
               const ctp::CThostFtdcDepthMarketDataField& s) {
  return q.Volume == s.Volume && same_level(q.AskVolume1, q.AskPrice1, s.AskVolume1, s.AskPrice1) &&
         same_level(q.AskVolume2, q.AskPrice2, s.AskVolume2, s.AskPrice2) &&
         same_level(q.AskVolume3, q.AskPrice3, s.AskVolume3, s.AskPrice3) &&
         same_level(q.AskVolume4, q.AskPrice4, s.AskVolume4, s.AskPrice4) &&
         same_level(q.AskVolume5, q.AskPrice5, s.AskVolume5, s.AskPrice5) &&
         same_level(q.BidVolume1, q.BidPrice1, s.BidVolume1, s.BidPrice1) &&
         same_level(q.BidVolume2, q.BidPrice2, s.BidVolume2, s.BidPrice2) &&
         same_level(q.BidVolume3, q.BidPrice3, s.BidVolume3, s.BidPrice3) &&
         same_level(q.BidVolume4, q.BidPrice4, s.BidVolume4, s.BidPrice4) &&
         same_level(q.BidVolume5, q.BidPrice5, s.BidVolume5, s.BidPrice5);
}

}  // namespace velmora::korvane::trader::market
