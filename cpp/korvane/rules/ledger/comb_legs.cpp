/*
 * Files each new pair of combination and leg under its leg, and lists a combination once however
 * many legs bring it.
 */
#include "korvane/rules/ledger/comb_legs.h"

namespace velmora::korvane::trader::ledger {

void CombLegBook::add(const CombLegRecord& r) {
  // A repeated pair stops here, which keeps by_leg_ free of duplicates.
  if (!pairs_.emplace(r.CombInstrumentID, r.LegInstrumentID).second) return;
  if (known_.insert(r.CombInstrumentID).second) combinations_.push_back(r.CombInstrumentID);
  by_leg_[r.LegInstrumentID].push_back(r.CombInstrumentID);
}

std::vector<std::string> CombLegBook::combinations_of(const std::string& leg) const {
  auto it = by_leg_.find(leg);
  return it == by_leg_.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace velmora::korvane::trader::ledger
