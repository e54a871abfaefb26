/*
 * Collects the contract multiplier and commission rates of one instrument, taking the rates from a
 * separate lookup when it is an option.
 */
#include "korvane/trader/tables/commission_terms.h"

namespace velmora::korvane::trader::tables {

std::optional<CommissionTerms> commission_terms(accounting::InstrumentCopies& instruments,
                                                accounting::RateSource& rates,
                                                const std::string& InstrumentID) {
  const ledger::InstrumentRecord* ins = instruments(InstrumentID);
  // Without a record the result is empty, and no rates are looked up.
  if (!ins) return std::nullopt;
  CommissionTerms t;
  t.VolumeMultiple = ins->VolumeMultiple;
  t.m = ins->is_option() ? accounting::option_commission_rates(rates, InstrumentID)
                         : rates.commission(InstrumentID);
  return t;
}

}  // namespace velmora::korvane::trader::tables
