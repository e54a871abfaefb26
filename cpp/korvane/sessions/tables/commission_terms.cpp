/*
 * Looks the instrument up first, so an unknown id returns before the rate source is touched;
 * otherwise the multiplier from the record and the rates from trade_commission_rates go back
 * together in one value.
 */
#include "korvane/sessions/tables/commission_terms.h"

#include "korvane/rules/accounting/trade_charge.h"

namespace velmora::korvane::trader::tables {

std::optional<CommissionTerms> commission_terms(accounting::InstrumentCopies& instruments,
                                                accounting::RateSource& rates,
                                                const std::string& InstrumentID) {
  const ledger::InstrumentRecord* ins = instruments(InstrumentID);
  if (!ins) return std::nullopt;
  CommissionTerms t;
  t.VolumeMultiple = ins->VolumeMultiple;
  t.m = accounting::trade_commission_rates(rates, *ins, InstrumentID);
  return t;
}

}  // namespace velmora::korvane::trader::tables
