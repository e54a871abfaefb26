// The words an order request names its direction and offset with, and the CTP
// codes they stand for: the one mapping the request table, the local order
// record and the lookups share.
#pragma once

#include <optional>
#include <string_view>

#include "ctp/constants.h"

namespace velmora::korvane::trader::ledger {

// "Buy" or "Sell"; none for any other word.
inline std::optional<char> direction_code(std::string_view word) {
  if (word == "Buy") return ctp::THOST_FTDC_D_Buy;
  if (word == "Sell") return ctp::THOST_FTDC_D_Sell;
  return std::nullopt;
}

// "Open", "Close", "CloseToday" or "CloseYesterday"; none for any other word.
inline std::optional<char> offset_code(std::string_view word) {
  if (word == "Open") return ctp::THOST_FTDC_OF_Open;
  if (word == "Close") return ctp::THOST_FTDC_OF_Close;
  if (word == "CloseToday") return ctp::THOST_FTDC_OF_CloseToday;
  if (word == "CloseYesterday") return ctp::THOST_FTDC_OF_CloseYesterday;
  return std::nullopt;
}

}  // namespace velmora::korvane::trader::ledger
