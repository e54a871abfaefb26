/*
 * Cuts the strategy code off a combination id and sorts the code into opposite, same direction or
 * undecided, asking the option type of leg one only where the code alone leaves it open.
 */
#include "korvane/rules/market/comb_strategy.h"

#include "ctp/constants.h"

namespace velmora::korvane::trader::market {

std::string_view comb_strategy(std::string_view InstrumentID) {
  // The result is a view into the caller's text and must not outlive it.
  const std::size_t blank = InstrumentID.rfind(' ');
  return blank == std::string_view::npos ? std::string_view() : InstrumentID.substr(0, blank);
}

std::optional<bool> leg_two_opposite(std::string_view strategy,
                                     const ledger::InstrumentRecord* leg_one) {
  // SPD and IPS are CZCE's calendar and inter-product spreads, shaped as SP.
  for (const char* s : {"SP", "SPC", "BLS", "BES", "OPL", "SPD", "IPS"})
    if (strategy == s) return true;
  if (strategy == "STD" || strategy == "STG") return false;
  // A leg one that is neither call nor put falls through to none, as a null one does.
  if ((strategy == "BFO" || strategy == "PRT") && leg_one) {
    if (leg_one->OptionsType == ctp::THOST_FTDC_CP_CallOptions) return true;
    if (leg_one->OptionsType == ctp::THOST_FTDC_CP_PutOptions) return false;
  }
  return std::nullopt;
}

}  // namespace velmora::korvane::trader::market
