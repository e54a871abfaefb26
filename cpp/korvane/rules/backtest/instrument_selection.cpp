/*
 * Filters the instrument table in one pass, answering pointers to the matching rows. They point
 * into the caller's table, so it must outlive the result and not be resized meanwhile.
 */
#include "korvane/rules/backtest/instrument_selection.h"

#include "ctp/constants.h"
#include "korvane/rules/market/instrument_query.h"

namespace velmora::korvane::backtest {

std::optional<std::vector<const ledger::InstrumentRecord*>> select_backtest_instruments(
    const std::vector<ledger::InstrumentRecord>& table, const BacktestInstrumentFilter& f) {
  const bool future = f.ProductClass == "Future";
  const bool option = f.ProductClass == "Option";
  const bool combination = f.ProductClass == "Combination";
  // OptionsType alone does not count as a filter. An unrecognised class with no exchange or
  // product also ends here, but with an exchange given it is ignored and the rows of every class
  // pass.
  if (!future && !option && !combination && f.ExchangeID.empty() && f.ProductID.empty())
    return std::nullopt;
  auto chosen = [&](const ledger::InstrumentRecord& r) {
    if (r.InstLifePhase != ctp::THOST_FTDC_IP_Started) return false;
    if (!f.ExchangeID.empty() && r.ExchangeID != f.ExchangeID) return false;
    if (!f.ProductID.empty() && r.ProductID != f.ProductID) return false;
    if (future) return r.ProductClass == ctp::THOST_FTDC_PC_Futures;
    if (option) return trader::market::of_option_kind(r, f.OptionsType);
    if (combination) return r.ProductClass == ctp::THOST_FTDC_PC_Combination;
    return true;
  };
  std::vector<const ledger::InstrumentRecord*> out;
  for (const ledger::InstrumentRecord& r : table)
    if (chosen(r)) out.push_back(&r);
  // May be empty, meaning nothing matched, which differs from nullopt.
  return out;
}

}  // namespace velmora::korvane::backtest
