// A closing fill, taken from the lots the way a client books it:
//
// - volume: the plain lots (trade type not "4") first, oldest first; lots that sit in a
//   combination only for what the plain lots cannot cover. Such a lot goes with its share of the
//   combination, in the order the exchange unwinds combinations, and the combination's other
//   side goes back to plain lots, so that no combination detail is left without its lots. A
//   spread order's close takes its spread's combined lots before all these (combined_first);
// - profits: on DCE and GFEX over TimeFirstVolume, the lots open longest first whatever their
//   trade type (the exchange's time order of closing); elsewhere with the volume.
//
// Margin is released and commission charged with the volume.
#include <algorithm>
#include <tuple>
#include <vector>

#include "ctp/constants.h"
#include "ctp/paper/comb_lots.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/lot_order.h"
#include "ctp/paper/lot_rules.h"
#include "ctp/paper/strategies.h"

namespace velmora::ctp::paper {

namespace {

// The combination details holding lots of `held` side of the instrument, in unwinding order.
std::vector<std::size_t> unwinding(const std::vector<Combined>& combined,
                                   const std::string& instrument, char held) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < combined.size(); ++i)
    if (combined[i].InstrumentID == instrument && combined[i].Direction == held &&
        combined[i].TotalAmt > 0)
      out.push_back(i);
  const auto key = [&](std::size_t i) {
    const Combined& c = combined[i];
    const int rank = unwind_rank(c.ExchangeID, spread_id(c.CombInstrumentID).value_or(SpreadId{}));
    return std::make_tuple(rank, id_rank(c.OpenDate), id_rank(c.TradeID), id_rank(c.ComTradeID));
  };
  std::stable_sort(out.begin(), out.end(),
                   [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
  return out;
}

// Takes q lots off the other side of combination `taken` (the same ComTradeID, the other leg),
// oldest first, back into plain lots.
void release_partner(Account& a, const Combined& taken, int q) {
  std::vector<Combined*> side;
  for (auto& c : a.combine_details)
    if (c.ComTradeID == taken.ComTradeID && c.LegID != taken.LegID && c.TotalAmt > 0)
      side.push_back(&c);
  std::stable_sort(side.begin(), side.end(), opened_before<Combined>);
  for (Combined* c : side) {
    if (q == 0) break;
    const int r = std::min(q, c->TotalAmt);
    take_combined(*c, r);
    release_lots(a.details, *c, r);
    q -= r;
  }
}

}  // namespace

void Exchange::book_close(Account& a, const CThostFtdcTradeField& t,
                          const std::vector<std::pair<std::size_t, int>>& combined_first) {
  const auto* info = instrument(t.InstrumentID);
  const double mult = info ? info->VolumeMultiple : 1;
  const bool option = is_option(info);
  const bool by_time = counts_time_first(t.ExchangeID);
  const char held = opposite(t.Direction);
  const auto admitted = [&](const Detail& d) {
    return d.InstrumentID == t.InstrumentID && d.Direction == held &&
           closes(d, t.OffsetFlag, is_today(d));
  };
  const auto oldest_first = [&](auto keep) {
    std::vector<Detail*> out;
    for (auto& d : a.details)
      if (admitted(d) && keep(d)) out.push_back(&d);
    std::stable_sort(out.begin(), out.end(), opened_before<Detail>);
    return out;
  };
  const auto book_profit = [&](Detail& d, int q) {
    if (option) return;
    const double sign = sign_of(d.Direction);
    const double base = is_today(d) ? d.OpenPrice : d.LastSettlementPrice;
    const double by_date = (t.Price - base) * mult * q * sign;
    d.CloseProfitByTrade += (t.Price - d.OpenPrice) * mult * q * sign;
    d.CloseProfitByDate += by_date;
    a.funds.CloseProfit += by_date;
  };
  const auto take = [&](Detail& d, int q) {
    take_lots(d, q);
    d.CloseVolume += q;
    d.CloseAmount += t.Price * mult * q;
    if (!by_time) book_profit(d, q);
    double fee = commission_of(a, t.InstrumentID, t.OffsetFlag, t.Price, q, is_today(d));
    a.funds.Commission += fee;
    a.commission[{t.InstrumentID, posi_direction(held)}] += fee;
  };

  if (by_time) {
    int left = t.Volume;
    for (Detail* d : oldest_first([](const Detail& x) { return x.TimeFirstVolume > 0; })) {
      if (left == 0) break;
      const int q = std::min(left, d->TimeFirstVolume);
      book_profit(*d, q);
      d->TimeFirstVolume -= q;
      left -= q;
    }
  }
  int left = t.Volume;
  for (const auto& [i, lots] : combined_first) {
    Combined& c = a.combine_details[i];
    Detail* leg = find_detail(a.details, trade_of(c), THOST_FTDC_TRDT_CombinationDerived);
    if (!leg || !admitted(*leg)) continue;
    const int q = std::min({left, lots, c.TotalAmt, leg->Volume});
    if (q <= 0) continue;
    take(*leg, q);
    take_combined(c, q);
    left -= q;
  }
  for (Detail* d : oldest_first([](const Detail& x) {
         return x.Volume > 0 && x.TradeType != THOST_FTDC_TRDT_CombinationDerived;
       })) {
    if (left == 0) break;
    const int q = std::min(left, d->Volume);
    take(*d, q);
    left -= q;
  }
  // Releasing a partner may add a plain detail: the details are looked up afresh each time.
  for (std::size_t i : unwinding(a.combine_details, t.InstrumentID, held)) {
    if (left == 0) break;
    const Combined c = a.combine_details[i];
    Detail* leg = find_detail(a.details, trade_of(c), THOST_FTDC_TRDT_CombinationDerived);
    if (!leg || leg->Volume == 0 || !admitted(*leg)) continue;
    const int q = std::min({left, c.TotalAmt, leg->Volume});
    take(*leg, q);
    take_combined(a.combine_details[i], q);
    release_partner(a, c, q);
    left -= q;
  }
}

}  // namespace velmora::ctp::paper
