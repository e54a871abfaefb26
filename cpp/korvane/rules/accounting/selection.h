// The records a money rule works on, grouped by instrument: each instrument's rates are looked
// up once, however many orders or trades it has.
#pragma once

#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora::korvane::trader::accounting {

template <class R>
using InstrumentGroups = std::vector<std::pair<std::string, std::vector<const R*>>>;

// The records that keep(record) accepts, by InstrumentID, the instruments in the order of their
// first record and each group in book order.
template <class R, class Keep>
InstrumentGroups<R> group_by_instrument(std::span<const R> book, Keep&& keep) {
  InstrumentGroups<R> groups;
  std::unordered_map<std::string, std::size_t> slot;
  for (const R& r : book) {
    if (!keep(r)) continue;
    auto [it, fresh] = slot.try_emplace(r.InstrumentID, groups.size());
    if (fresh) groups.push_back({r.InstrumentID, {}});
    groups[it->second].second.push_back(&r);
  }
  return groups;
}

// An instrument argument that selects: empty keeps every instrument, else the equal one (a
// spread's orders stay under the spread's own id).
inline bool instrument_matches(const std::string& wanted, const std::string& InstrumentID) {
  return wanted.empty() || wanted == InstrumentID;
}

}  // namespace velmora::korvane::trader::accounting
