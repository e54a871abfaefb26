// What the books need to know of a lot and its instrument: whether a close may take it, its side
// as a position direction and the opposite side, which way its profit counts, and whether the
// instrument is an option or a spread.
#pragma once

#include <string>

#include "ctp/constants.h"
#include "ctp/records/instruments.h"
#include "ctp/records/positions.h"

namespace velmora::ctp::paper {

inline bool is_option(const CThostFtdcInstrumentField* info) {
  return info && info->ProductClass == THOST_FTDC_PC_Options;
}

// A listed combination: an instrument of its own whose id names its two legs.
inline bool is_spread(const CThostFtdcInstrumentField* info) {
  return info && info->ProductClass == THOST_FTDC_PC_Combination;
}

inline char opposite(char direction) {
  return direction == THOST_FTDC_D_Buy ? THOST_FTDC_D_Sell : THOST_FTDC_D_Buy;
}

// Shanghai's exchanges close today's and earlier positions separately; a
// plain close there closes the earlier ones. The other exchanges close the
// oldest lots first whatever the close flag says.
inline bool splits_today(const std::string& exchange) {
  return exchange == "SHFE" || exchange == "INE";
}

inline bool closes(const CThostFtdcInvestorPositionDetailField& d, char offset, bool today) {
  if (!splits_today(d.ExchangeID)) return true;
  if (offset == THOST_FTDC_OF_CloseToday) return today;
  return !today;
}

inline char posi_direction(char detail_direction) {
  return detail_direction == THOST_FTDC_D_Buy ? THOST_FTDC_PD_Long : THOST_FTDC_PD_Short;
}

inline double sign_of(char detail_direction) {
  return detail_direction == THOST_FTDC_D_Buy ? 1.0 : -1.0;
}

}  // namespace velmora::ctp::paper
