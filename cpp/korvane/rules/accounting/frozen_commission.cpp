/*
 * Groups the working orders by instrument, fetches one set of rates for each group and prices each
 * order's remaining volume. rates_of decides whose rates apply, order_rates which pair of them the
 * order pays, and charge forms the amount. Each group is summed by itself before it joins the
 * total.
 */
#include "korvane/rules/accounting/frozen_commission.h"

#include <cmath>
#include <vector>

#include "core/pymath.h"
#include "korvane/rules/accounting/charge.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/accounting/selection.h"

namespace velmora::korvane::trader::accounting {

namespace {

RatePair order_rates(const OrderRecord& o, const CommissionRates& m) {
  if (is_opening(o)) return open_rates(m);
  if (flags_close_today(o.ExchangeID))
    return o.CombOffsetFlag == "3" ? close_today_rates(m) : close_rates(m);
  // The pair may mix both sources: close rates 0.0001 and 2 with close-today rates 0.0002 and 0
  // give 0.0002 and 2.
  return {larger(m.CloseRatioByMoney, m.CloseTodayRatioByMoney),
          larger(m.CloseRatioByVolume, m.CloseTodayRatioByVolume)};
}

CommissionRates rates_of(const std::string& id, const InstrumentRecord& ins, RateSource& rates) {
  // Options are settled first, so an option's id is never tested as a spread or cut into legs.
  if (ins.is_option()) return option_commission_rates(rates, id);
  if (is_spread(id)) return rates.commission(legs_of(id)[0]);
  return rates.commission(id);
}

}  // namespace

double frozen_commission(std::span<const OrderRecord> book, const std::string& InstrumentID,
                         const InstrumentLookup& instruments, RateSource& rates,
                         const QuoteLookup& quotes) {
  double commission = 0.0;
  auto working = [&](const OrderRecord& o) {
    return instrument_matches(InstrumentID, o.InstrumentID) && is_alive(o);
  };
  for (const auto& [id, orders] : group_by_instrument(book, working)) {
    const InstrumentRecord* ins = instruments(id);
    // Skipped before any rate is asked for, as the multiplier and the option test both need the
    // record.
    if (!ins) continue;
    CommissionRates m = rates_of(id, *ins, rates);
    OrderPricing pricing(id, quotes);
    // A spread's price is the difference of its legs' prices, often below 0; a commission is
    // never negative, so the by-money part counts the price's size.
    const bool spread = is_spread(id);
    std::vector<double> values;
    for (const OrderRecord* o : orders) {
      const double price = pricing.price_of(*o);
      values.push_back(charge(o->VolumeTotal, spread ? std::abs(price) : price,
                              ins->VolumeMultiple, order_rates(*o, m)));
    }
    commission += core::py_sum(values);
  }
  return commission;
}

}  // namespace velmora::korvane::trader::accounting
