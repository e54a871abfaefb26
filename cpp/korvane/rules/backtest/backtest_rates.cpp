/*
 * Turns the figures stored on an instrument's record into the rate structures a RateSource answers
 * with, by a fresh book lookup on each call. The futures methods read through figures_of, so a
 * missing record and a record without commission figures look the same to them. instrument_of is
 * the strict lookup beside them: it throws for an unknown id where the rate methods fall back to
 * default values.
 */
#include "korvane/rules/backtest/backtest_rates.h"

#include "korvane/rules/accounting/position_terms.h"

namespace velmora::korvane::backtest {

namespace {

// The figures the engine gave an instrument under the commission names, zeros without them.
ledger::CommissionRates figures_of(const ledger::InstrumentBook& book, const std::string& id) {
  const ledger::InstrumentRecord* ins = book.find(id);
  return ins && ins->commission ? *ins->commission : ledger::CommissionRates{};
}

}  // namespace

const ledger::InstrumentRecord& instrument_of(const ledger::InstrumentBook& instruments,
                                              const std::string& InstrumentID) {
  const ledger::InstrumentRecord* ins = instruments.find(InstrumentID);
  if (!ins) throw accounting::UnknownInstrument(InstrumentID);
  return *ins;
}

ledger::CommissionRates BacktestRates::commission(const std::string& InstrumentID) {
  // Copying the whole record would charge the margin ratio as a commission. With OpenRatioByMoney
  // 0.1 and OpenRatioByVolume 3, the answer is 3 by volume for all three offsets and the by-money
  // fields stay at their defaults.
  const double per_lot = figures_of(instruments_, InstrumentID).OpenRatioByVolume;
  ledger::CommissionRates r;
  r.OpenRatioByVolume = r.CloseRatioByVolume = r.CloseTodayRatioByVolume = per_lot;
  return r;
}

ledger::OptionCommRates BacktestRates::option_commission(const std::string& InstrumentID) {
  ledger::OptionCommRates r;
  const ledger::InstrumentRecord* ins = instruments_.find(InstrumentID);
  // Exercise ratios on a record without commission ratios are not used either.
  if (!ins || !ins->commission) return r;
  r.commission = *ins->commission;
  r.strike = ins->strike.value_or(ledger::StrikeRates{});
  return r;
}

ledger::MarginRates BacktestRates::margin(const std::string& InstrumentID) {
  const double ratio = figures_of(instruments_, InstrumentID).OpenRatioByMoney;
  ledger::MarginRates r;
  r.LongMarginRatioByMoney = r.ShortMarginRatioByMoney = ratio;
  return r;
}

ledger::OptionTradeCost BacktestRates::option_trade_cost(const std::string& InstrumentID,
                                                         double /*InputPrice*/) {
  const ledger::InstrumentRecord* ins = instruments_.find(InstrumentID);
  return ins && ins->trade_cost ? *ins->trade_cost : ledger::OptionTradeCost{};
}

}  // namespace velmora::korvane::backtest
