/*
 * Picks the profit booking by exact exchange id; any other id, even an empty one, gets share.
 */
#include "korvane/rules/combinations/comb_action.h"

namespace velmora::korvane::trader::combinations {

ProfitShare profit_share(const std::string& ExchangeID) {
  if (ExchangeID == "DCE" || ExchangeID == "GFEX") return ProfitShare::zero;
  return ProfitShare::share;
}

}  // namespace velmora::korvane::trader::combinations
