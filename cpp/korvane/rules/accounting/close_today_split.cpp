/*
 * Prices the closes of one position side by replay: close_charges picks out the side's trades,
 * puts them in order and keeps running totals of opened and closed lots, whose difference
 * split_close_commission uses to divide a close between two rate pairs. calculate_trade_commission
 * runs the whole replay on each call, even when it wants a single trade.
 */
#include "korvane/rules/accounting/close_today_split.h"

#include <utility>

#include "ctp/constants.h"
#include "korvane/rules/accounting/charge.h"
#include "korvane/rules/ledger/close_order.h"

namespace velmora::korvane::trader::accounting {

std::vector<CloseCharge> close_charges(std::span<const TradeRecord* const> trades, char Direction,
                                       char OffsetFlag, double VolumeMultiple,
                                       const CommissionRates& m) {
  std::vector<const TradeRecord*> side;
  for (const TradeRecord* t : trades) {
    bool opens = t->Direction == Direction && t->OffsetFlag == OffsetFlag;
    // Both must differ: a trade that differs in only one of the two belongs to the other side.
    bool closes = t->Direction != Direction && t->OffsetFlag != OffsetFlag;
    if (opens || closes) side.push_back(t);
  }
  std::vector<CloseCharge> out;
  if (side.empty()) return out;
  long long opened = 0;  // the side's opens so far
  long long closed = 0;  // the side's closes before the one in hand
  for (const TradeRecord* t : ledger::in_close_order(std::move(side))) {
    if (t->OffsetFlag == ctp::THOST_FTDC_OF_Open) {
      opened += t->Volume;
      continue;
    }
    // The close joins closed only afterwards, so it is split against what was left before it.
    // After opens of 5, closes of 3 and 4 see 5 and 2: the second pays close-today rates on 2 lots
    // and close rates on 2.
    out.push_back({t, split_close_commission(*t, opened - closed, VolumeMultiple, m)});
    closed += t->Volume;
  }
  return out;
}

double split_close_commission(const TradeRecord& close, long long today_before,
                              double VolumeMultiple, const CommissionRates& m) {
  // Catches a negative count too, which the split below would turn into a charge on a negative
  // volume.
  if (today_before <= 0) return charge(close.Volume, close.Price, VolumeMultiple, close_rates(m));
  const RatePair today = close_today_rates(m);
  if (close.Volume <= today_before) return charge(close.Volume, close.Price, VolumeMultiple, today);
  return charge(static_cast<double>(today_before), close.Price, VolumeMultiple, today) +
         charge(static_cast<double>(close.Volume - today_before), close.Price, VolumeMultiple,
                close_rates(m));
}

double calculate_trade_commission(std::span<const TradeRecord* const> trades, char Direction,
                                  char OffsetFlag, const std::string& TradeID,
                                  double VolumeMultiple, const CommissionRates& m) {
  double comm = 0.0;
  for (const CloseCharge& c : close_charges(trades, Direction, OffsetFlag, VolumeMultiple, m)) {
    if (TradeID.empty())
      comm += c.commission;
    else if (c.trade->TradeID == TradeID)
      return c.commission;
  }
  return comm;
}

}  // namespace velmora::korvane::trader::accounting
