/*
 * Values position details at current prices, writing the profits of futures into the records and
 * returning the summed profit since opening, options included.
 */
#include "korvane/rules/accounting/valuation.h"

#include "ctp/constants.h"
#include "korvane/rules/accounting/position_terms.h"

namespace velmora::korvane::trader::accounting {

using ledger::InstrumentRecord;
using ledger::PositionDetailRecord;
using ledger::QuoteRecord;

double detail_price(const PositionDetailRecord& d, const ledger::QuoteBook& quotes) {
  if (const QuoteRecord* q = quotes.find(d.InstrumentID)) {
    // A last price outside the day's limits, or a NaN in any of the three, fails this test and
    // leaves the detail's settlement price to be used.
    if (q->LowerLimitPrice <= q->LastPrice && q->LastPrice <= q->UpperLimitPrice)
      return q->LastPrice;
  }
  return d.SettlementPrice;
}

double value_details(ledger::DetailBook& details, const ledger::InstrumentBook& instruments,
                     const ledger::QuoteBook& quotes, const std::string& TradingDay) {
  double total = 0.0;
  details.update_each([&](const std::string&, PositionDetailRecord& d) {
    if (d.Volume <= 0 && d.TimeFirstVolume <= 0) return;
    const InstrumentRecord* ins = instruments.find(d.InstrumentID);
    // Without an instrument record there is no multiplier: the detail adds nothing and keeps its
    // old profits.
    if (!ins) return;
    // A future's lots as its position counts them (TimeFirstVolume on DCE and GFEX); a detail
    // whose lots are counted on another one profits nothing, as the marking has it.
    const bool first_volume = !ins->is_option() && counts_time_first_volume(ins->ExchangeID);
    const int lots = first_volume ? d.TimeFirstVolume : d.Volume;
    if (lots <= 0) {
      if (first_volume) d.PositionProfitByDate = d.PositionProfitByTrade = 0.0;
      return;
    }
    const int multiplier = ins->VolumeMultiple;
    const double px = detail_price(d, quotes);
    // Any direction but buy counts as short.
    const double sign = d.Direction == ctp::THOST_FTDC_D_Buy ? 1.0 : -1.0;
    const double by_trade = ((lots * multiplier) * (px - d.OpenPrice)) * sign;
    total += by_trade;
    // An option has already been added to the total, but its stored profit fields stay untouched.
    if (ins->is_option()) return;
    d.PositionProfitByTrade = by_trade;
    // A buy of 2 lots, multiplier 10, opened at 100 on an earlier day, last settled at 103 and now
    // at 105, has 100 by trade and 40 by date.
    const double base = d.OpenDate == TradingDay ? d.OpenPrice : d.LastSettlementPrice;
    d.PositionProfitByDate = (((px - base) * lots) * multiplier) * sign;
  });
  return total;
}

}  // namespace velmora::korvane::trader::accounting
