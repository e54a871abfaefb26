/*
 * Charges the trades of one position side, splitting each close between contracts opened the same
 * trading day and contracts carried from earlier. close_charges picks the side's trades, walks
 * them in trade order and keeps a running count per day; calculate_trade_commission sums its
 * result or picks one trade from it.
 */
#include "korvane/trader/accounting/close_today_split.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "korvane/trader/accounting/charge.h"
#include "korvane/trader/accounting/trade_order.h"

namespace velmora::korvane::trader::accounting {

std::vector<CloseCharge> close_charges(std::span<const TradeRecord* const> trades, char Direction,
                                       char OffsetFlag, double VolumeMultiple,
                                       const CommissionRates& m) {
  std::vector<const TradeRecord*> side;
  for (const TradeRecord* t : trades) {
    bool opens = t->Direction == Direction && t->OffsetFlag == OffsetFlag;
    // A close carries the opposite direction of the open it offsets, so both fields must differ.
    bool closes = t->Direction != Direction && t->OffsetFlag != OffsetFlag;
    if (opens || closes) side.push_back(t);
  }
  std::vector<CloseCharge> out;
  if (side.empty()) return out;
  RatePair today = close_today_rates(m);
  RatePair earlier = close_rates(m);
  // By trading day: the contracts opened that day and not yet closed.
  std::unordered_map<std::string, long long> open_on;
  for (const TradeRecord* t : in_trade_order(std::move(side))) {
    // A day seen for the first time starts at zero, so closes before any open that day count
    // wholly as carried.
    long long& open_today = open_on[t->TradingDay];
    if (t->OffsetFlag == '0') {
      open_today += t->Volume;
      continue;
    }
    // After opening 3, a close of 5 on the same day takes 3 at today's rates and 2 at the earlier
    // ones, leaving none open.
    long long from_today = std::clamp<long long>(open_today, 0, t->Volume);
    long long carried = t->Volume - from_today;
    double value;
    if (from_today == 0)
      value = charge(t->Volume, t->Price, VolumeMultiple, earlier);
    else if (carried == 0)
      value = charge(t->Volume, t->Price, VolumeMultiple, today);
    else
      value = charge(static_cast<double>(from_today), t->Price, VolumeMultiple, today) +
              charge(static_cast<double>(carried), t->Price, VolumeMultiple, earlier);
    open_today -= from_today;
    out.push_back({t, value});
  }
  return out;
}

double calculate_trade_commission(std::span<const TradeRecord* const> trades, char Direction,
                                  char OffsetFlag, const std::string& TradeID,
                                  double VolumeMultiple, const CommissionRates& m) {
  double comm = 0.0;
  for (const CloseCharge& c : close_charges(trades, Direction, OffsetFlag, VolumeMultiple, m)) {
    // An empty TradeID asks for the total. An id that matches no close, such as an opening
    // trade's, gives 0.
    if (TradeID.empty())
      comm += c.commission;
    else if (c.trade->TradeID == TradeID)
      return c.commission;
  }
  return comm;
}

}  // namespace velmora::korvane::trader::accounting
