// The exchange's combinations as the comb-leg queries have made them known: every (combination,
// leg) pair answered, whichever leg's query brought it, and the legs whose query the front has
// answered in full. `_CombInstrumentIDs` shows only the first record of each combination, so a
// combination first found through its leg one is not found there for its leg two; this book
// finds every combination of either leg.
//
// Like `_CombInstrumentIDs` it lives as long as its session: exchange combinations stay listed
// through a reconnection. The caller holds data_lock.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::ledger {

class CombLegBook {
 public:
  // One leg record of an answer; a pair known already changes nothing.
  void add(const CombLegRecord& r);
  // The front answered the whole query of leg: every combination it belongs to is known (none,
  // when the answer was empty).
  void set_answered(const std::string& leg) { answered_.insert(leg); }
  bool answered(const std::string& leg) const { return answered_.count(leg) != 0; }

  // The combinations leg belongs to, in the order they became known.
  std::vector<std::string> combinations_of(const std::string& leg) const;
  // Every known combination, in the order they became known.
  const std::vector<std::string>& combinations() const { return combinations_; }

 private:
  std::vector<std::string> combinations_;
  std::unordered_set<std::string> known_;
  std::unordered_map<std::string, std::vector<std::string>> by_leg_;
  std::set<std::pair<std::string, std::string>> pairs_;
  std::unordered_set<std::string> answered_;
};

}  // namespace velmora::korvane::trader::ledger
