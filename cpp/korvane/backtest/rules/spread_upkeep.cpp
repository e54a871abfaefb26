/*
 * Finds the quoted spreads that have an instrument as a leg and recomputes their last prices from
 * the legs' quotes. The ids of the updated spreads go back to the caller.
 */
#include "korvane/backtest/rules/spread_upkeep.h"

#include <optional>
#include <utility>

#include "korvane/trader/market/completion.h"
#include "korvane/trader/market/spread.h"

namespace velmora::korvane::backtest {

namespace market = trader::market;

std::vector<std::string> spreads_of_leg(const ledger::QuoteBook& quotes,
                                        const std::string& InstrumentID) {
  std::vector<std::string> out;
  if (market::is_spread(InstrumentID)) return out;
  for (const auto& [id, q] : quotes) {
    // The text search is a cheap first filter: "a1" is also found inside the leg "a10", which the
    // exact comparison of legs then rejects.
    if (!market::is_spread(id) || id.find(InstrumentID) == std::string::npos) continue;
    std::optional<std::pair<std::string, std::string>> legs = market::spread_legs(id);
    if (!legs || (legs->first != InstrumentID && legs->second != InstrumentID)) continue;
    if (quotes.contains(legs->first) && quotes.contains(legs->second)) out.push_back(id);
  }
  return out;
}

std::vector<std::string> follow_spreads(ledger::QuoteBook& quotes,
                                        const std::string& InstrumentID) {
  std::vector<std::string> spreads = spreads_of_leg(quotes, InstrumentID);
  for (const std::string& id : spreads) {
    // The unchecked dereferences rest on spreads_of_leg, which returns only ids from this book
    // whose legs can be split and are both quoted.
    std::optional<double> last = market::spread_last_price(*market::spread_legs(id), quotes);
    quotes.find(id)->LastPrice = *last;
  }
  return spreads;
}

}  // namespace velmora::korvane::backtest
