// The trading day the variant position forms compare opening dates with. A session has none
// before its first login answer; a form that needs it then fails as reading the session's
// missing TradingDay attribute fails, and the binding raises AttributeError.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::korvane::trader::tables {

struct NoTradingDay : std::runtime_error {
  NoTradingDay() : std::runtime_error("'TraderApi' object has no attribute 'TradingDay'") {}
};

inline const std::string& trading_day(const std::optional<std::string>& TradingDay) {
  if (!TradingDay) throw NoTradingDay();
  return *TradingDay;
}

}  // namespace velmora::korvane::trader::tables
