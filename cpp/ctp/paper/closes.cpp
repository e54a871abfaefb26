// A closing fill, taken from the lots the way a client books it:
//
// - volume: the plain lots (trade type not "4") first, oldest first; lots that sit in a
//   combination only for what the plain lots cannot cover, in the order the exchange unwinds
//   combinations. Each combination a close took lots from is then rebalanced: its other side
//   gives up the lots it holds over what the closed side keeps, back into plain lots, so that no
//   combined lot is left without its partner;
// - profits: on DCE and GFEX over TimeFirstVolume, the lots open longest first whatever their
//   trade type (the exchange's time order of closing); elsewhere with the volume.
//
// Margin is released and commission charged with the volume. A spread order's close runs the
// same passes over its two legs (spread_books.cpp).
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

// The combination details holding lots of `held` side of the instrument that keep lets through,
// in unwinding order.
std::vector<std::size_t> unwinding(const std::vector<Combined>& combined,
                                   const std::string& instrument, char held,
                                   const std::function<bool(const Combined&)>& keep) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < combined.size(); ++i)
    if (combined[i].InstrumentID == instrument && combined[i].Direction == held &&
        combined[i].TotalAmt > 0 && keep(combined[i]))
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

// Releases up to q lots of side LegID of combination ComTradeID, oldest first, into plain lots.
void release_side(Account& a, const std::string& ComTradeID, int LegID, int q) {
  std::vector<std::size_t> side;
  for (std::size_t i = 0; i < a.combine_details.size(); ++i) {
    const Combined& c = a.combine_details[i];
    if (c.ComTradeID == ComTradeID && c.LegID == LegID && c.TotalAmt > 0) side.push_back(i);
  }
  std::stable_sort(side.begin(), side.end(), [&](std::size_t x, std::size_t y) {
    return opened_before(&a.combine_details[x], &a.combine_details[y]);
  });
  for (std::size_t i : side) {
    if (q == 0) break;
    const Combined c = a.combine_details[i];
    const Detail* leg = find_detail(a.details, trade_of(c), THOST_FTDC_TRDT_CombinationDerived);
    if (!leg) continue;
    const int r = std::min({q, c.TotalAmt, leg->Volume});
    if (r <= 0) continue;
    take_combined(a.combine_details[i], r);
    release_lots(a.details, c, r);  // may add a detail: `leg` is not used after it
    q -= r;
  }
}

}  // namespace

bool Exchange::admits(const Detail& d, const CThostFtdcTradeField& t) const {
  return d.InstrumentID == t.InstrumentID && d.Direction == opposite(t.Direction) &&
         closes(d, t.OffsetFlag, is_today(d));
}

void Exchange::book_close_profit(Account& a, const CThostFtdcTradeField& t, Detail& d, int q) {
  const auto* info = instrument(t.InstrumentID);
  if (is_option(info)) return;
  const double mult = info ? info->VolumeMultiple : 1;
  const double sign = sign_of(d.Direction);
  const double base = is_today(d) ? d.OpenPrice : d.LastSettlementPrice;
  const double by_date = (t.Price - base) * mult * q * sign;
  d.CloseProfitByTrade += (t.Price - d.OpenPrice) * mult * q * sign;
  d.CloseProfitByDate += by_date;
  a.funds.CloseProfit += by_date;
}

void Exchange::take_closed(Account& a, const CThostFtdcTradeField& t, Detail& d, int q) {
  const auto* info = instrument(t.InstrumentID);
  const double mult = info ? info->VolumeMultiple : 1;
  take_lots(d, q);
  d.CloseVolume += q;
  d.CloseAmount += t.Price * mult * q;
  if (!counts_time_first(t.ExchangeID)) book_close_profit(a, t, d, q);
  const double fee = commission_of(a, t.InstrumentID, t.OffsetFlag, t.Price, q, is_today(d));
  a.funds.Commission += fee;
  a.commission[{t.InstrumentID, posi_direction(d.Direction)}] += fee;
}

void Exchange::book_time_first(Account& a, const CThostFtdcTradeField& t) {
  if (!counts_time_first(t.ExchangeID)) return;
  std::vector<Detail*> held;
  for (auto& d : a.details)
    if (admits(d, t) && d.TimeFirstVolume > 0) held.push_back(&d);
  std::stable_sort(held.begin(), held.end(), opened_before<Detail>);
  int left = t.Volume;
  for (Detail* d : held) {
    if (left == 0) break;
    const int q = std::min(left, d->TimeFirstVolume);
    book_close_profit(a, t, *d, q);
    d->TimeFirstVolume -= q;
    left -= q;
  }
}

int Exchange::close_plain(Account& a, const CThostFtdcTradeField& t, int left) {
  std::vector<Detail*> plain;
  for (auto& d : a.details)
    if (admits(d, t) && d.Volume > 0 && d.TradeType != THOST_FTDC_TRDT_CombinationDerived)
      plain.push_back(&d);
  std::stable_sort(plain.begin(), plain.end(), opened_before<Detail>);
  for (Detail* d : plain) {
    if (left == 0) break;
    const int q = std::min(left, d->Volume);
    take_closed(a, t, *d, q);
    left -= q;
  }
  return left;
}

int Exchange::close_combined(Account& a, const CThostFtdcTradeField& t, int left,
                             const std::function<bool(const Combined&)>& keep,
                             std::vector<std::string>& touched) {
  for (std::size_t i : unwinding(a.combine_details, t.InstrumentID, opposite(t.Direction), keep)) {
    if (left == 0) break;
    Combined& c = a.combine_details[i];
    Detail* leg = find_detail(a.details, trade_of(c), THOST_FTDC_TRDT_CombinationDerived);
    if (!leg || leg->Volume == 0 || !admits(*leg, t)) continue;
    const int q = std::min({left, c.TotalAmt, leg->Volume});
    take_closed(a, t, *leg, q);
    take_combined(c, q);
    if (std::find(touched.begin(), touched.end(), c.ComTradeID) == touched.end())
      touched.push_back(c.ComTradeID);
    left -= q;
  }
  return left;
}

void Exchange::rebalance(Account& a, const std::vector<std::string>& touched) {
  for (const std::string& id : touched) {
    int held[2] = {0, 0};
    for (const Combined& c : a.combine_details)
      if (c.ComTradeID == id && (c.LegID == 0 || c.LegID == 1)) held[c.LegID] += c.TotalAmt;
    if (held[0] == held[1]) continue;
    const int larger = held[0] > held[1] ? 0 : 1;
    release_side(a, id, larger, held[larger] - held[1 - larger]);
  }
}

void Exchange::book_close(Account& a, const CThostFtdcTradeField& t) {
  book_time_first(a, t);
  const int left = close_plain(a, t, t.Volume);
  std::vector<std::string> touched;
  close_combined(a, t, left, [](const Combined&) { return true; }, touched);
  rebalance(a, touched);
}

}  // namespace velmora::ctp::paper
