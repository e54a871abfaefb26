#include "korvane/rules/accounting/frozen_volumes.h"

#include <algorithm>
#include <vector>

#include "ctp/constants.h"
#include "korvane/rules/accounting/order_terms.h"

namespace velmora::korvane::trader::accounting {

namespace {

// Whether an order on `order_id` trades the asked position the same way round: a buy on it is a
// buy of the asked position. Otherwise it is the other way round.
bool same_orientation(const std::string& asked, const std::string& order_id) {
  if (asked == order_id) return true;
  std::vector<std::string> a = legs_of(asked);
  std::vector<std::string> b = legs_of(order_id);
  bool both_spreads = is_spread(asked) && is_spread(order_id);
  if (!both_spreads) return a[0] == b[0];
  return a[0] == b[0] || a[1] == b[1];
}

bool one_of(const std::string& flag, std::initializer_list<const char*> codes) {
  return std::any_of(codes.begin(), codes.end(), [&](const char* c) { return flag == c; });
}

}  // namespace

bool shares_leg(const std::string& asked, const std::string& InstrumentID) {
  std::vector<std::string> a = legs_of(asked);
  std::vector<std::string> b = legs_of(InstrumentID);
  return std::any_of(a.begin(), a.end(), [&](const std::string& leg) {
    return std::find(b.begin(), b.end(), leg) != b.end();
  });
}

FrozenPos frozen_pos(std::span<const OrderRecord> book, const std::string& InstrumentID) {
  FrozenPos f;
  for (const OrderRecord& o : book) {
    if (!shares_leg(InstrumentID, o.InstrumentID) || is_opening(o) || !is_alive(o)) continue;
    bool by_flag = flags_close_today(o.ExchangeID);
    bool today = !by_flag || one_of(o.CombOffsetFlag, {"2", "3", "5", "6"});
    bool his = by_flag && one_of(o.CombOffsetFlag, {"1", "4"});
    if (!today && !his) continue;
    // A buy closes the short side of the position it is placed on.
    bool same = same_orientation(InstrumentID, o.InstrumentID);
    bool closes_short;
    if (o.Direction == ctp::THOST_FTDC_D_Buy)
      closes_short = same;
    else if (o.Direction == ctp::THOST_FTDC_D_Sell)
      closes_short = !same;
    else
      continue;
    int& sum = closes_short ? (today ? f.short_frozen_today : f.short_frozen_his)
                            : (today ? f.long_frozen_today : f.long_frozen_his);
    sum += o.VolumeTotal;
  }
  return f;
}

}  // namespace velmora::korvane::trader::accounting
