/*
 * Builds the terms of a position from instrument records and a rate source. An id with "&" goes
 * through the spread branch, which picks class and rates by SpreadClass; any other id is read from
 * its own record. Records are fetched before the first rate call, so an unknown id throws before
 * anything is asked of the source. The order of the rate calls is part of the behaviour, since
 * some are made only to fill the source's cache.
 */
#include "korvane/rules/accounting/position_terms.h"

#include "ctp/constants.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::trader::accounting {

using ledger::InstrumentRecord;

namespace {

// Returns a copy, so the terms do not depend on the lookup's pointer while rates are being
// fetched.
InstrumentRecord held(const InstrumentLookup& instruments, const std::string& id) {
  const InstrumentRecord* ins = instruments(id);
  if (!ins) throw UnknownInstrument(id);
  return *ins;
}

// The by-money and by-volume rates when the long side has either, else the instrument's own
// ratios (own_long, own_short) and no per-lot margin.
void choose_margin(PositionTerms& t, const MarginRates& r, double own_long, double own_short) {
  // Only the long side decides. Long rates of 0 and 500 per lot take all four fetched values; long
  // rates of 0 and 0 fall back to the own ratios even if a short rate is set.
  if (r.LongMarginRatioByMoney != 0.0 || r.LongMarginRatioByVolume != 0.0) {
    t.margin_rate_long = r.LongMarginRatioByMoney;
    t.margin_rate_short = r.ShortMarginRatioByMoney;
    t.margin_volume_long = r.LongMarginRatioByVolume;
    t.margin_volume_short = r.ShortMarginRatioByVolume;
  } else {
    t.margin_rate_long = own_long;
    t.margin_rate_short = own_short;
    t.margin_volume_long = 0.0;
    t.margin_volume_short = 0.0;
  }
}

// Absent rates become default ones, so strike is always set for an option, while a future leaves
// it empty.
void take_option_commission(PositionTerms& t, const ledger::OptionCommRates& r) {
  t.commission = r.commission.value_or(CommissionRates{});
  t.strike = r.strike.value_or(ledger::StrikeRates{});
}

// Any option type other than call is classed as "PUT".
void classify(PositionTerms& t, const InstrumentRecord& ins) {
  if (ins.is_option()) {
    t.ins_class = ins.OptionsType == ctp::THOST_FTDC_CP_CallOptions ? "CALL" : "PUT";
    t.strike_price = ins.StrikePrice;
  } else {
    t.ins_class = "FUTURE";
    t.strike_price = NAN;
  }
}

// Leg one's margin and commission, then leg two's, which only fill its rate cache.
void symbol_rates_of_legs(PositionTerms& t, RateSource& rates, const InstrumentRecord& l1,
                          const std::string& leg2) {
  MarginRates m = rates.margin(l1.InstrumentID);
  t.commission = rates.commission(l1.InstrumentID);
  rates.margin(leg2);
  rates.commission(leg2);
  choose_margin(t, m, l1.LongMarginRatio, l1.ShortMarginRatio);
}

// An option's trade cost at its latest price (its strike without a quote), then its commission.
void option_rates(PositionTerms& t, const std::string& id, const InstrumentRecord& ins,
                  RateSource& rates, const QuoteLookup& quotes) {
  std::optional<Quote> q = quotes ? quotes(id) : std::nullopt;
  // Nothing of the trade cost enters the terms; the call stays ahead of the commission lookup.
  rates.option_trade_cost(id, q ? q->LastPrice : ins.StrikePrice);
  // An option's trade cost carries no margin rates: its margin fields are all 0.
  choose_margin(t, MarginRates{}, 0.0, 0.0);
  take_option_commission(t, rates.option_commission(id));
}

}  // namespace

PositionTerms instrument_terms(const std::string& id, const InstrumentLookup& instruments,
                               RateSource& rates, const QuoteLookup& quotes) {
  const InstrumentRecord ins = held(instruments, id);
  PositionTerms t;
  t.exchange_id = ins.ExchangeID;
  t.time_first_volume = counts_time_first_volume(ins.ExchangeID);
  t.VolumeMultiple = ins.VolumeMultiple;
  classify(t, ins);
  if (ins.is_option()) {
    option_rates(t, id, ins, rates, quotes);
  } else {
    MarginRates m = rates.margin(id);
    t.commission = rates.commission(id);
    choose_margin(t, m, ins.LongMarginRatio, ins.ShortMarginRatio);
  }
  return t;
}

namespace {

// Both legs must be held, whichever class is asked for. time_first_volume is set only for a listed
// spread and stays false for the others.
PositionTerms spread(const std::string& id, const InstrumentLookup& instruments, RateSource& rates,
                     const QuoteLookup& quotes, SpreadClass spread_class) {
  auto [leg1, leg2] = spread_leg_ids(id);
  const InstrumentRecord l1 = held(instruments, leg1);
  const InstrumentRecord l2 = held(instruments, leg2);
  PositionTerms t;
  t.exchange_id = l1.ExchangeID;
  SpreadSize size = spread_size(l1, l2);
  t.VolumeMultiple = size.VolumeMultiple;
  t.leg2_scale = size.leg2_scale;
  if (spread_class == SpreadClass::Listed) {
    // A listed spread needs a record of its own as well, fetched before any rate call.
    const InstrumentRecord own = held(instruments, id);
    t.exchange_id = own.ExchangeID;
    t.time_first_volume = counts_time_first_volume(own.ExchangeID);
    if (own.is_option()) {
      // The legs' rates are cached as for any listed combination; the spread is valued at its
      // own option rates.
      rates.margin(leg1);
      rates.commission(leg1);
      rates.margin(leg2);
      rates.commission(leg2);
      classify(t, own);
      option_rates(t, id, own, rates, quotes);
    } else {
      t.ins_class = "COMB";
      symbol_rates_of_legs(t, rates, l1, leg2);
    }
    return t;
  }
  if (spread_class == SpreadClass::LegOne) {
    // An option as leg one gives the spread its "CALL" or "PUT" and its strike, yet the rates are
    // still asked for as symbol rates.
    classify(t, l1);
    symbol_rates_of_legs(t, rates, l1, leg2);
    return t;
  }
  t.ins_class = "COMB";
  if (l1.is_option() || l2.is_option()) {
    // Nothing to ask about the margin of an option spread: leg one's own ratios stand.
    choose_margin(t, MarginRates{}, l1.LongMarginRatio, l1.ShortMarginRatio);
    // Leg one may be a future with only leg two an option; its plain commission is then used and
    // strike stays empty. Leg two's rates are not asked for in either case.
    if (l1.is_option())
      take_option_commission(t, rates.option_commission(leg1));
    else
      t.commission = rates.commission(leg1);
    return t;
  }
  symbol_rates_of_legs(t, rates, l1, leg2);
  return t;
}

}  // namespace

// Sizes 10 and 5 give a multiple of 10 and a scale of 0.5; without the cast the integer division
// would give 0. Sizes 0 and 5 give a multiple of 5 and leave the scale at 1.
SpreadSize spread_size(const InstrumentRecord& leg1, const InstrumentRecord& leg2) {
  SpreadSize s;
  s.VolumeMultiple = leg1.VolumeMultiple != 0 ? leg1.VolumeMultiple : leg2.VolumeMultiple;
  if (leg1.VolumeMultiple != 0 && leg2.VolumeMultiple != 0)
    s.leg2_scale = static_cast<double>(leg2.VolumeMultiple) / leg1.VolumeMultiple;
  return s;
}

std::pair<std::string, std::string> spread_leg_ids(const std::string& id) {
  try {
    return ledger::spread_legs(id);
  } catch (const std::runtime_error& e) {
    // Changes the exception type but keeps its message, so callers can tell a malformed id from
    // the UnknownInstrument of a missing leg.
    throw std::invalid_argument(e.what());
  }
}

PositionTerms position_terms(const std::string& InstrumentID, const InstrumentLookup& instruments,
                             RateSource& rates, const QuoteLookup& quotes,
                             SpreadClass spread_class) {
  // The "&" alone decides; an id containing one that must be read as a single instrument has to go
  // to instrument_terms directly.
  if (InstrumentID.find('&') != std::string::npos)
    return spread(InstrumentID, instruments, rates, quotes, spread_class);
  return instrument_terms(InstrumentID, instruments, rates, quotes);
}

}  // namespace velmora::korvane::trader::accounting
