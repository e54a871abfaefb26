// The order in which a close consumes what it closes: oldest first and, among
// records of the same time, by the exchange's trade number. Combination
// details on DCE and GFEX are first grouped by the exchange's strategy
// priority, so a close takes the strategies the exchange unwinds first.
//
// The keys are computed beside the records, once per record and sort; the
// records themselves are never touched, so a book record can be sorted by any
// thread that holds data_lock for reading.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/ledger/trade_keys.h"

namespace velmora::korvane::trader::ledger {

// The sort key of one record, compared member by member. One sort holds records of one kind,
// so the members a kind leaves unset are equal among them.
struct CloseKey {
  int priority = 100;          // combination details: the strategy priority
  ledger::TradeStamp stamp{};  // trades: when the trade happened
  TradeNumber day;             // details: OpenDate as a number
  TradeNumber trade;           // TradeID without its blanks
  TradeNumber com_trade;       // combination details: ComTradeID without its blanks
  auto operator<=>(const CloseKey&) const = default;
  bool operator==(const CloseKey&) const = default;
};

// A CombInstrumentID "<strategy> <leg one>&<leg two>" taken apart. Throws
// std::invalid_argument when it does not split at one blank, then at one "&".
struct CombParts {
  std::string strategy, leg_one, leg_two;
};
CombParts comb_parts(const std::string& CombInstrumentID);
// The same, for ranking a close: an id without a blank names its legs alone (no strategy);
// none when the legs do not split at one "&" or more than one blank splits the id.
std::optional<CombParts> close_parts(const std::string& CombInstrumentID);

// The strategy priority on DCE and GFEX, where the exchange unwinds "BFO" first (-10) and "SP"
// of one instrument twice last (-1); 100 for any other code or exchange.
int strategy_priority(const CombParts& parts, const std::string& leg_two_exchange);

// The keys; each throws std::invalid_argument, naming the text, when a date, time or number
// does not read. leg_two_exchange is the ExchangeID of the detail's second leg.
CloseKey close_key(const TradeRecord& t);
CloseKey close_key(const PositionDetailRecord& d);
CloseKey close_key(const CombineDetailRecord& c, const std::string& leg_two_exchange);
// The strategy priority a close ranks a combination detail by: the default 100 when its id does
// not read (close_parts) or its second leg has no instrument record. Never throws.
int close_priority(const CombineDetailRecord& c, const ledger::InstrumentBook& instruments);

// The records by their keys, ascending; equal keys keep their given order.
template <class R, class KeyOf>
std::vector<const R*> sorted_by(std::vector<const R*> records, KeyOf key_of) {
  std::vector<std::pair<CloseKey, const R*>> keyed;
  keyed.reserve(records.size());
  for (const R* r : records) keyed.emplace_back(key_of(*r), r);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) records[i] = keyed[i].second;
  return records;
}

// Trades by date and time (an empty time counts as 00:00:00), then trade number.
std::vector<const TradeRecord*> in_close_order(std::vector<const TradeRecord*> trades);
// Position details by open day, then trade number.
std::vector<const PositionDetailRecord*> in_close_order(
    std::vector<const PositionDetailRecord*> details);
// Combination details by strategy priority, open day, trade number, then combination trade
// number. Every detail's second leg needs an instrument record, whatever its exchange: throws
// std::out_of_range, naming the leg, when there is none.
std::vector<const CombineDetailRecord*> in_close_order(
    std::vector<const CombineDetailRecord*> details, const ledger::InstrumentBook& instruments);
// The same order for the close of a trade, where a combination the exchange cannot name a
// strategy priority for still closes: such a detail ranks at close_priority's default. Throws
// std::invalid_argument only when an open day or a trade number does not read.
std::vector<const CombineDetailRecord*> in_pass_order(
    std::vector<const CombineDetailRecord*> details, const ledger::InstrumentBook& instruments);

}  // namespace velmora::korvane::trader::ledger
