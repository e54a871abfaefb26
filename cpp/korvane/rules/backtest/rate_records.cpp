/*
 * Builds the margin and commission answers for futures and options from the instrument book. The
 * symbol answers read their figures through a BacktestRates made for the call, once the record is
 * known to carry its commission block; the option answers pass the record's own blocks to the
 * shared accounting functions, which shape the result.
 */
#include "korvane/rules/backtest/rate_records.h"

#include "korvane/rules/backtest/backtest_rates.h"
#include "korvane/rules/accounting/rate_answers.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;

core::NamedValues symbol_marginrate(const ledger::Ledger& books, const std::string& InstrumentID) {
  // The margin ratio is drawn from the commission block, which is why a margin answer tests
  // commission; the exception names the figure that is lacking.
  if (!instrument_of(books.ProductPropertyDict, InstrumentID).commission)
    throw MissingRateFigure("OpenRatioByMoney");
  const ledger::MarginRates m = BacktestRates(books.ProductPropertyDict).margin(InstrumentID);
  core::NamedValues out;
  out.set("LongMarginRatioByMoney", m.LongMarginRatioByMoney);
  out.set("ShortMarginRatioByMoney", m.ShortMarginRatioByMoney);
  out.set("LongMarginRatioByVolume", 0LL);
  out.set("ShortMarginRatioByVolume", 0LL);
  // The same two ratios appear again under the instrument's own keys, so each pair agrees by
  // construction.
  out.set("LongMarginRatio", m.LongMarginRatioByMoney);
  out.set("ShortMarginRatio", m.ShortMarginRatioByMoney);
  return out;
}

core::NamedValues symbol_commission(const ledger::Ledger& books, const std::string& InstrumentID) {
  if (!instrument_of(books.ProductPropertyDict, InstrumentID).commission)
    throw MissingRateFigure("OpenRatioByVolume");
  const ledger::CommissionRates c =
      BacktestRates(books.ProductPropertyDict).commission(InstrumentID);
  core::NamedValues out;
  // The ratios by money are written as integer zeros rather than left out, so a reader finds every
  // key.
  out.set("OpenRatioByMoney", 0LL);
  out.set("OpenRatioByVolume", c.OpenRatioByVolume);
  out.set("CloseRatioByMoney", 0LL);
  out.set("CloseRatioByVolume", c.CloseRatioByVolume);
  out.set("CloseTodayRatioByMoney", 0LL);
  out.set("CloseTodayRatioByVolume", c.CloseTodayRatioByVolume);
  return out;
}

core::NamedValues option_marginrate(const ledger::Ledger& books, const std::string& InstrumentID) {
  // The trade cost is passed on untested; an option without one is answered there, not refused
  // here.
  return accounting::trade_cost_answer(
      instrument_of(books.ProductPropertyDict, InstrumentID).trade_cost);
}

core::NamedValues option_commission(const ledger::Ledger& books, const std::string& InstrumentID) {
  const ledger::InstrumentRecord& ins = instrument_of(books.ProductPropertyDict, InstrumentID);
  // Without a commission block the exercise ratios are ignored too, even if the record has them.
  if (!ins.commission) return accounting::option_commission_answer({});
  // An option's record that carries its ratios carries its exercise ratios too; one without
  // them exercises for nothing.
  return accounting::option_commission_answer(
      {ins.commission, ins.strike.value_or(ledger::StrikeRates{})});
}

}  // namespace velmora::korvane::backtest
