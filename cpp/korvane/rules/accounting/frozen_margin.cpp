/*
 * Works out, instrument by instrument, what working opening orders hold back. Options go to
 * option_orders; futures and spreads share one path and differ in where price, multiplier and
 * rates come from: a future uses its own record and margin rates, a spread its legs and
 * combination details. NaN marks a leg without a price, and a NaN by-money rate switches to the
 * record's ratios. pos_margin stands apart and only totals broker rows.
 */
#include "korvane/rules/accounting/frozen_margin.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/pymath.h"
#include "ctp/constants.h"
#include "korvane/rules/accounting/charge.h"
#include "korvane/rules/accounting/option_value.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/accounting/selection.h"

namespace velmora::korvane::trader::accounting {

namespace {

// Any comparison with NaN is false, so a missing price never wins in spread_price.
constexpr double kNoPrice = std::numeric_limits<double>::quiet_NaN();

double option_orders(const std::string& id, const InstrumentRecord& ins,
                     const std::vector<const OrderRecord*>& orders, RateSource& rates,
                     const QuoteLookup& quotes) {
  OrderPricing pricing(id, quotes);
  std::optional<OptionTradeCost> cost;
  std::vector<double> values;
  for (const OrderRecord* o : orders) {
    double price = pricing.price_of(*o);
    if (o->Direction == ctp::THOST_FTDC_D_Buy) {
      values.push_back(o->VolumeTotal * option_royalty(ins, price));
    } else {
      // Looked up at the price of the first sold order and reused for the later ones; a group of
      // bought orders asks for nothing.
      if (!cost) cost = rates.option_trade_cost(id, price);
      values.push_back(o->VolumeTotal * option_margin(ins, price, *cost));
    }
  }
  return core::py_sum(values);
}

double leg_price(const std::string& leg, const QuoteLookup& quotes) {
  // Without a lookup to call, the leg counts as having no quote.
  std::optional<Quote> q = quotes ? quotes(leg) : std::nullopt;
  return q ? quote_price(*q) : kNoPrice;
}

// The larger of the legs' prices; a leg without one gives way to the other.
double spread_price(const std::string& leg1, const std::string& leg2, const QuoteLookup& quotes) {
  double p1 = leg_price(leg1, quotes);
  double p2 = leg_price(leg2, quotes);
  // A NaN on either side keeps p1. With p1 = 100 and p2 missing that is already right; with p1
  // missing and p2 = 50, p is NaN here and the next line takes 50. With both missing it ends at
  // 0.0, which leaves only the by-volume part of the charge.
  double p = p2 > p1 ? p2 : p1;
  if (std::isnan(p)) p = std::isnan(p2) ? 0.0 : p2;
  return p;
}

// The largest rates over the spread's held legs, long and short alike; none without details.
std::optional<MarginRates> detail_rates(const std::string& id,
                                        std::span<const CombineDetailRecord> details) {
  std::optional<MarginRates> m;
  for (const CombineDetailRecord& d : details) {
    if (d.CombInstrumentID != id) continue;
    // Created at the first matching detail, so an empty result means the spread has no details,
    // not that its rates are zero; the caller falls back on that difference.
    if (!m) m = MarginRates{};
    if (d.MarginRateByMoney > m->LongMarginRatioByMoney)
      m->LongMarginRatioByMoney = d.MarginRateByMoney;
    if (d.MarginRateByMoney > m->ShortMarginRatioByMoney)
      m->ShortMarginRatioByMoney = d.MarginRateByMoney;
    if (d.MarginRateByVolume > m->LongMarginRatioByVolume)
      m->LongMarginRatioByVolume = d.MarginRateByVolume;
    if (d.MarginRateByVolume > m->ShortMarginRatioByVolume)
      m->ShortMarginRatioByVolume = d.MarginRateByVolume;
  }
  return m;
}

}  // namespace

double frozen_margin(std::span<const OrderRecord> book, const std::string& InstrumentID,
                     std::span<const CombineDetailRecord> comb_details,
                     const InstrumentLookup& instruments, RateSource& rates,
                     const QuoteLookup& quotes) {
  double margin = 0.0;
  auto working_opens = [&](const OrderRecord& o) {
    return instrument_matches(InstrumentID, o.InstrumentID) && is_alive(o) && is_opening(o);
  };
  for (const auto& [id, orders] : group_by_instrument(book, working_opens)) {
    // A spread is valued through its first leg, so it needs no record of its own.
    const InstrumentRecord* ins = instruments(id);
    // Past this line ins is null only for a spread, so the branch for other instruments may read
    // it unchecked.
    if (!ins && !is_spread(id)) continue;
    if (ins && ins->is_option()) {
      margin += option_orders(id, *ins, orders, rates, quotes);
      continue;
    }
    const InstrumentRecord* rated = ins;  // whose own ratios stand in for a NaN rate
    double volume_multiple = 0;
    std::optional<double> reference;  // a spread's price, for all its orders
    std::optional<MarginRates> m;
    if (!is_spread(id)) {
      volume_multiple = ins->VolumeMultiple;
      m = rates.margin(id);
    } else {
      std::vector<std::string> legs = legs_of(id);
      rated = instruments(legs[0]);
      // The first leg supplies both the multiplier and the fallback ratios, so without its record
      // the group is left out.
      if (!rated) continue;
      volume_multiple = rated->VolumeMultiple;
      reference = spread_price(legs[0], legs[1], quotes);
      m = detail_rates(id, comb_details);
      // Asked only when no detail matched, which spares the rate lookup for a spread that has
      // details.
      if (!m) m = rates.margin(legs[0]);
    }
    // The long by-money rate decides for both sides: when it is NaN, the short ratio comes from
    // the record as well. The by-volume rates are kept either way.
    bool by_money = !std::isnan(m->LongMarginRatioByMoney);
    RatePair long_rates{by_money ? m->LongMarginRatioByMoney : rated->LongMarginRatio,
                        m->LongMarginRatioByVolume};
    RatePair short_rates{by_money ? m->ShortMarginRatioByMoney : rated->ShortMarginRatio,
                         m->ShortMarginRatioByVolume};
    OrderPricing pricing(id, quotes);
    std::vector<double> values;
    for (const OrderRecord* o : orders) {
      // A spread order's own price plays no part: each order of the group is valued at the one
      // price taken from the legs.
      double price = reference ? *reference : pricing.price_of(*o);
      // A buy with 2 contracts left at 3000, multiplier 10, ratio 0.1 and no by-volume rate holds
      // back 2 × 3000 × 10 × 0.1 = 6000.
      values.push_back(charge(o->VolumeTotal, price, volume_multiple,
                              o->Direction == ctp::THOST_FTDC_D_Buy ? long_rates : short_rates));
    }
    margin += core::py_sum(values);
  }
  return margin;
}

// Takes the rows as given, with no filter by instrument or direction; the caller's choice of rows
// sets what the total covers.
double pos_margin(std::span<const ledger::BrokerPositionRecord> positions) {
  std::vector<double> values;
  values.reserve(positions.size());
  for (const auto& p : positions) values.push_back(p.UseMargin);
  return core::py_sum(values);
}

}  // namespace velmora::korvane::trader::accounting
