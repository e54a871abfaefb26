/*
 * Derives from a combination's strategy code and leg one's option type which way leg two trades.
 */
#include "korvane/trader/orders/comb_strategy.h"

namespace velmora::korvane::trader::orders {

std::string_view comb_strategy(std::string_view InstrumentID) {
  const std::size_t blank = InstrumentID.rfind(' ');
  // The result is a view into the id's text and must not outlive it.
  return blank == std::string_view::npos ? std::string_view() : InstrumentID.substr(0, blank);
}

bool leg_two_opposite(std::string_view strategy, const ledger::InstrumentRecord* leg_one) {
  if (strategy == "STD" || strategy == "STG") return false;
  if (strategy == "BFO" || strategy == "PRT") return !(leg_one && leg_one->OptionsType == '2');
  return true;
}

}  // namespace velmora::korvane::trader::orders
