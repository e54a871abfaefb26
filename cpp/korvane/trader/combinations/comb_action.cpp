/*
 * Chooses by exchange how profits are treated: zero for DCE and GFEX, share for CZCE, otherwise
 * copy.
 */
#include "korvane/trader/combinations/comb_action.h"

namespace velmora::korvane::trader::combinations {

ProfitShare profit_share(const std::string& ExchangeID) {
  if (ExchangeID == "DCE" || ExchangeID == "GFEX") return ProfitShare::zero;
  if (ExchangeID == "CZCE") return ProfitShare::share;
  return ProfitShare::copy;
}

}  // namespace velmora::korvane::trader::combinations
