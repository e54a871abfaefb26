/*
 * Reprices stored spreads from the quotes of their legs. A map leads from a leg id to the spreads
 * that name it, listed in book order. The calls come as a pair around the storing of a quote,
 * sync() before it and follow() after it, and both compare the book's size with indexed_ to see
 * whether the map is behind.
 */
#include "korvane/rules/market/spreads_by_leg.h"

#include <optional>
#include <utility>

#include "korvane/rules/market/completion.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::market {

void SpreadsByLeg::add(const std::string& InstrumentID) {
  std::optional<std::pair<std::string, std::string>> legs = spread_legs(InstrumentID);
  if (!legs) return;
  spreads_[legs->first].push_back(InstrumentID);
  if (legs->second != legs->first) spreads_[legs->second].push_back(InstrumentID);
}

void SpreadsByLeg::sync(const ledger::QuoteBook& quotes) {
  if (quotes.size() == indexed_) return;
  spreads_.clear();
  for (const auto& [id, q] : quotes)
    if (is_spread(id)) add(id);
  indexed_ = quotes.size();
}

std::vector<std::string> SpreadsByLeg::follow(ledger::QuoteBook& quotes,
                                              const std::string& InstrumentID) {
  // A new quote was stored at the end of the book since sync().
  if (quotes.size() != indexed_) {
    if (is_spread(InstrumentID)) add(InstrumentID);
    indexed_ = quotes.size();
  }
  std::vector<std::string> out;
  // A new spread has to be indexed above before this return, or its legs would not find it later.
  if (is_spread(InstrumentID)) return out;
  auto it = spreads_.find(InstrumentID);
  if (it == spreads_.end()) return out;
  for (const std::string& spread : it->second) {
    ledger::QuoteRecord* s = quotes.find(spread);
    if (!s) continue;
    // add() lists only ids that spread_legs could split, so the dereference holds.
    std::optional<double> last = spread_last_price(*spread_legs(spread), quotes);
    if (!last) continue;
    s->LastPrice = *last;
    out.push_back(spread);
  }
  return out;
}

}  // namespace velmora::korvane::trader::market
