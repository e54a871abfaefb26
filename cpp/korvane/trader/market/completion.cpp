/*
 * Blanks the tick prices that no volume backs and fills in the derived fields of a quote record,
 * all in place. complete_quote draws on average_price and quote_class; it reads Volume and
 * Turnover, so both must already be set when it runs.
 */
#include "korvane/trader/market/completion.h"

#include <cmath>

#include "korvane/trader/market/calendar.h"

namespace velmora::korvane::trader::market {

void volume_zero(ctp::CThostFtdcDepthMarketDataField& q) {
  if (q.Volume == 0) {
    q.LastPrice = q.AveragePrice = q.OpenPrice = q.ClosePrice = q.HighestPrice = q.LowestPrice =
        q.Turnover = NAN;
  }
  double* bid[] = {&q.BidPrice1, &q.BidPrice2, &q.BidPrice3, &q.BidPrice4, &q.BidPrice5};
  double* ask[] = {&q.AskPrice1, &q.AskPrice2, &q.AskPrice3, &q.AskPrice4, &q.AskPrice5};
  const int bidv[] = {q.BidVolume1, q.BidVolume2, q.BidVolume3, q.BidVolume4, q.BidVolume5};
  const int askv[] = {q.AskVolume1, q.AskVolume2, q.AskVolume3, q.AskVolume4, q.AskVolume5};
  for (int i = 0; i < 5; ++i) {
    if (bidv[i] == 0) *bid[i] = NAN;
    if (askv[i] == 0) *ask[i] = NAN;
  }
}

double average_price(const ctp::CThostFtdcDepthMarketDataField& q, int VolumeMultiple) {
  if (q.Volume == 0 || q.Turnover == 0.0) return NAN;
  // Turnover 500000 on Volume 10 with multiplier 10 gives 50000 here and 5000 on the other
  // exchanges.
  if (q.ExchangeID == "CZCE") return q.Turnover / q.Volume;
  return q.Turnover / q.Volume / VolumeMultiple;
}

const char* quote_class(const InstrumentRecord& ins) {
  // The option type is tested before the product class, so an option that is also a combination
  // stays CALL or PUT.
  if (ins.OptionsType == '1') return "CALL";
  if (ins.OptionsType == '2') return "PUT";
  if (ins.ProductClass == '3') return "COMB";
  return "FUTURE";
}

void complete_quote(QuoteRecord& q, const InstrumentRecord& own, const InstrumentRecord& sizing,
                    const std::string& TradingDay, std::time_t now) {
  q.AveragePrice = average_price(q, sizing.VolumeMultiple);
  q.TradingDay = TradingDay;
  q.price_decs = price_decimals(sizing.PriceTick);
  q.ins_class = quote_class(own);
  q.ActionDay = today_digits(now);
  if (q.UpdateTime.empty()) q.UpdateTime = clock_text(now);
}

}  // namespace velmora::korvane::trader::market
