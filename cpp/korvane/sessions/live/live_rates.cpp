/*
 * Serves the accounting rules' rate questions by handing each to a cached-or-queried lookup with
 * the session and the stored block_ flag, so one object may wait on all of its questions or on
 * none.
 */
#include "korvane/sessions/live/live_rates.h"

namespace velmora::korvane::trader {

ledger::CommissionRates LiveRates::commission(const std::string& InstrumentID) {
  return get_symbol_commission(s_, InstrumentID, block_).value_or(ledger::CommissionRates{});
}

ledger::OptionCommRates LiveRates::option_commission(const std::string& InstrumentID) {
  return get_option_commission(s_, InstrumentID, block_);
}

ledger::MarginRates LiveRates::margin(const std::string& InstrumentID) {
  return get_symbol_marginrate(s_, InstrumentID, block_).rates.value_or(ledger::MarginRates{});
}

ledger::OptionTradeCost LiveRates::option_trade_cost(const std::string& InstrumentID,
                                                     double InputPrice) {
  // With asked_ unset, an InputPrice of 3.5 asks {3.5, 0, "1"}; with it set, 3.5 is ignored.
  const TradeCostQuery q = asked_ ? *asked_ : TradeCostQuery{InputPrice, 0LL, std::string("1")};
  return get_option_marginrate(s_, InstrumentID, q, block_).value_or(ledger::OptionTradeCost{});
}

}  // namespace velmora::korvane::trader
