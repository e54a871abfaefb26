/*
 * Dates a fill by searching its order's notes, whose traded lots note_traded keeps strictly
 * rising, for the first that covers it.
 */
#include "korvane/rules/ledger/funds_order.h"

#include <algorithm>

namespace velmora::korvane::trader::ledger {

void FundsOrder::note_traded(const std::string& ExchangeID, const std::string& OrderSysID,
                             std::uint64_t seq, int VolumeTraded) {
  if (VolumeTraded <= 0 || OrderSysID.empty()) return;
  std::vector<Reported>& v = reported_[{ExchangeID, OrderSysID}];
  if (!v.empty() && v.back().traded >= VolumeTraded) return;
  v.push_back({seq, VolumeTraded});
}

std::uint64_t FundsOrder::fill_date(const std::string& ExchangeID, const std::string& OrderSysID,
                                    int through, std::uint64_t seq) const {
  auto it = reported_.find({ExchangeID, OrderSysID});
  if (it == reported_.end()) return seq;
  // With 2 lots noted at seq 10 and 5 at seq 14, a fill through 3 counted at 15 is dated 14.
  for (const Reported& r : it->second)
    if (r.traded >= through) return std::min(r.seq, seq);
  return seq;
}

}  // namespace velmora::korvane::trader::ledger
