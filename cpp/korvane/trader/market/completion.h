// Tick enrichment: a depth-market-data tick made into the trading side's
// quote record. Its producer clears the prices that no volume stands behind
// (volume_zero); the completion then adds what the rest of the trading side
// reads. The query-answer consumer completes the snapshots it is answered,
// and the quote thread and the backtest complete their ticks the same way.
#pragma once

#include <ctime>
#include <string>

#include "korvane/trader/ledger/records.h"

namespace velmora::korvane::trader::market {

using ledger::InstrumentRecord;
using ledger::QuoteRecord;

// No trade yet: no day prices (LastPrice, AveragePrice, OpenPrice,
// ClosePrice, HighestPrice, LowestPrice, Turnover); and a book level without
// volume has no price. Prices become NaN; volumes stay as they are.
void volume_zero(ctp::CThostFtdcDepthMarketDataField& q);

// The average traded price: Turnover / Volume, by the contract multiplier
// too except on CZCE, whose turnover is quoted per unit already. NaN when
// nothing traded or the turnover is 0.
double average_price(const ctp::CThostFtdcDepthMarketDataField& q, int VolumeMultiple);

// "CALL", "PUT", "COMB" (a combination instrument that is no option) or
// "FUTURE" for everything else.
const char* quote_class(const InstrumentRecord& ins);

// Completes q in place: AveragePrice, TradingDay, price_decs, ins_class,
// ActionDay (the local date of now) and, when it came empty, UpdateTime (the
// local time of now). `own` is the tick's instrument record, which gives its
// class; `sizing` the record whose contract multiplier and price tick the
// tick is measured in (a spread's first leg; otherwise `own` again).
void complete_quote(QuoteRecord& q, const InstrumentRecord& own, const InstrumentRecord& sizing,
                    const std::string& TradingDay, std::time_t now);

}  // namespace velmora::korvane::trader::market
