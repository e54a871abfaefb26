// The instruments a backtest's get_symbols_info selects from its instrument table: the listed
// instruments of one exchange, one product and one class. A backtest asks by one product id and
// has no bounds on the days to expiry; an option is asked for by its own product id.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

// Texts compare exactly; an empty one asks for nothing.
struct BacktestInstrumentFilter {
  std::string ProductID;
  std::string ExchangeID;
  std::string ProductClass;  // "Future", "Option", "Combination"; anything else names no class
  std::string OptionsType;   // "CALL", "PUT" or either kind for any other text; read for options
};

// The listed rows (life phase "1") of the exchange, product and class asked for, in table order;
// "Option" selects options only, of the kind asked for. None when no exchange, product or class
// is asked for: the whole table is the answer, as it stands.
std::optional<std::vector<const ledger::InstrumentRecord*>> select_backtest_instruments(
    const std::vector<ledger::InstrumentRecord>& table, const BacktestInstrumentFilter& f);

}  // namespace velmora::korvane::backtest
