/*
 * Answers a spread quote by letting the market rules compute it and copying the last price and
 * five levels into the backtest's own record.
 */
#include "korvane/rules/backtest/spread_price.h"

namespace velmora::korvane::backtest {

BacktestSpreadQuote spread_price(const trader::market::LegQuote& quote_leg1,
                                 const trader::market::LegQuote& quote_leg2) {
  const trader::market::SpreadQuote s = trader::market::spread_price(quote_leg1, quote_leg2);
  // Filled by position, so this order must match the field list; two swapped prices would still
  // compile.
  return {s.LastPrice,  s.AskPrice1,  s.BidPrice1,  s.AskVolume1, s.BidVolume1, s.AskPrice2,
          s.BidPrice2,  s.AskVolume2, s.BidVolume2, s.AskPrice3,  s.BidPrice3,  s.AskVolume3,
          s.BidVolume3, s.AskPrice4,  s.BidPrice4,  s.AskVolume4, s.BidVolume4, s.AskPrice5,
          s.BidPrice5,  s.AskVolume5, s.BidVolume5};
}

BacktestSpreadQuote spread_price(const ctp::CThostFtdcDepthMarketDataField& quote_leg1,
                                 const ctp::CThostFtdcDepthMarketDataField& quote_leg2) {
  // The qualifier is needed: argument-dependent lookup would also find the market namespace's
  // spread_price for these legs and make the call ambiguous.
  return backtest::spread_price(trader::market::leg_of(quote_leg1),
                                trader::market::leg_of(quote_leg2));
}

}  // namespace velmora::korvane::backtest
