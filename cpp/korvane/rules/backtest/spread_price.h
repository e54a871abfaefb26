// The quote of a two-leg spread as a backtest answers it: leg one bought, leg two sold; its last
// price and five levels of ask and bid, and nothing else (no instrument, time or limits).
#pragma once

#include "core/record_macro.h"
#include "ctp/records/instruments.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::backtest {

#define VELMORA_SPREAD_PRICE_LEVEL(X, n) \
  X(double, AskPrice##n)                 \
  X(double, BidPrice##n)                 \
  X(int, AskVolume##n)                   \
  X(int, BidVolume##n)
#define VELMORA_SPREAD_PRICE_FIELDS(X) \
  X(double, LastPrice)                 \
  VELMORA_SPREAD_PRICE_LEVEL(X, 1)     \
  VELMORA_SPREAD_PRICE_LEVEL(X, 2)     \
  VELMORA_SPREAD_PRICE_LEVEL(X, 3)     \
  VELMORA_SPREAD_PRICE_LEVEL(X, 4)     \
  VELMORA_SPREAD_PRICE_LEVEL(X, 5)

struct BacktestSpreadQuote {
  VELMORA_RECORD(BacktestSpreadQuote, VELMORA_SPREAD_PRICE_FIELDS)
};

#undef VELMORA_SPREAD_PRICE_FIELDS
#undef VELMORA_SPREAD_PRICE_LEVEL

// Each price is leg one's less leg two's (the ask of the spread: leg one's ask less leg two's
// bid; its bid: leg one's bid less leg two's ask) when each lies within its own leg's limits,
// both included, else NaN; each volume the smaller of the two that trade against each other,
// leg one's on a tie. Neither quote changes.
BacktestSpreadQuote spread_price(const ctp::CThostFtdcDepthMarketDataField& quote_leg1,
                                 const ctp::CThostFtdcDepthMarketDataField& quote_leg2);
BacktestSpreadQuote spread_price(const trader::market::LegQuote& quote_leg1,
                                 const trader::market::LegQuote& quote_leg2);

}  // namespace velmora::korvane::backtest
