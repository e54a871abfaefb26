/*
 * Sorts a filled trade into one charged by its own flag and one left to the close-today split.
 * own_commission returns no value exactly where splits_close is true, so the two tests must change
 * together.
 */
#include "korvane/rules/accounting/trade_charge.h"

#include "ctp/constants.h"
#include "korvane/rules/accounting/charge.h"
#include "korvane/rules/accounting/order_terms.h"

namespace velmora::korvane::trader::accounting {

CommissionRates trade_commission_rates(RateSource& rates, const InstrumentRecord& ins,
                                       const std::string& InstrumentID) {
  return ins.is_option() ? option_commission_rates(rates, InstrumentID)
                         : rates.commission(InstrumentID);
}

bool splits_close(const TradeRecord& t) {
  return t.OffsetFlag != ctp::THOST_FTDC_OF_Open && !flags_close_today(t.ExchangeID);
}

std::optional<double> own_commission(const TradeRecord& t, double VolumeMultiple,
                                     const CommissionRates& m) {
  // Opens are settled before the exchange is looked at, so an open is charged here on every
  // exchange.
  if (t.OffsetFlag == ctp::THOST_FTDC_OF_Open)
    return charge(t.Volume, t.Price, VolumeMultiple, open_rates(m));
  if (!flags_close_today(t.ExchangeID)) return std::nullopt;
  // Any flag left here other than close today takes the close rates.
  return charge(t.Volume, t.Price, VolumeMultiple,
                t.OffsetFlag == ctp::THOST_FTDC_OF_CloseToday ? close_today_rates(m)
                                                              : close_rates(m));
}

}  // namespace velmora::korvane::trader::accounting
