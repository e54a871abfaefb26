// Spread orders meet their legs' books, as an exchange makes a listed spread's quote from them:
// a buy trades leg one at its ask and leg two at the side it runs to (its bid when it runs
// against leg one), so it fills while leg one's ask less leg two's bid (plus leg two's ask when
// it runs with leg one) is at or under its limit; a sell, at leg one's bid less leg two's ask, at
// or over it. Each fill is one trade on each leg, as many lots each.
#include <algorithm>
#include <vector>

#include "ctp/constants.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/lot_rules.h"
#include "ctp/paper/strategies.h"

namespace velmora::ctp::paper {

namespace {

// A fill of the spread: lots, and the book level each leg trades at.
struct LegFill {
  int volume = 0;
  int level[2] = {0, 0};
};

}  // namespace

void Exchange::match_spread(Account& a, std::size_t index) {
  const CThostFtdcOrderField& o = a.orders[index];
  const auto* info = instrument(o.InstrumentID);
  if (!info) return;
  const auto legs = traded_legs(*info, o.Direction);
  if (legs.size() != 2) return;
  double* price[2];
  int* volume[2];
  for (int i = 0; i < 2; ++i) {
    auto it = books_.find(legs[i].first);
    if (it == books_.end()) return;
    const bool buy = legs[i].second == THOST_FTDC_D_Buy;
    price[i] = buy ? it->second.ask : it->second.bid;
    volume[i] = buy ? it->second.ask_volume : it->second.bid_volume;
  }
  const double two_sign = legs[1].second == legs[0].second ? 1.0 : -1.0;
  const bool buy = o.Direction == THOST_FTDC_D_Buy;
  const bool any_price = o.OrderPriceType == THOST_FTDC_OPT_AnyPrice;

  // The fills the books allow, best levels first, before any is taken: an all-or-nothing order
  // takes them only when they cover it.
  std::vector<LegFill> fills;
  int left = o.VolumeTotal;
  int level[2] = {0, 0};
  int used[2] = {0, 0};  // lots taken of each leg's current level
  while (left > 0) {
    for (int i = 0; i < 2; ++i)
      while (level[i] < 5 && volume[i][level[i]] - used[i] <= 0) ++level[i], used[i] = 0;
    if (level[0] == 5 || level[1] == 5) break;
    const double spread = price[0][level[0]] + two_sign * price[1][level[1]];
    if (!any_price && (buy ? spread > o.LimitPrice : spread < o.LimitPrice)) break;
    const int q = std::min({left, volume[0][level[0]] - used[0], volume[1][level[1]] - used[1]});
    fills.push_back({q, {level[0], level[1]}});
    used[0] += q;
    used[1] += q;
    left -= q;
  }
  if (o.VolumeCondition == THOST_FTDC_VC_CV && left > 0) return;
  for (const LegFill& f : fills) {
    const double at[2] = {price[0][f.level[0]], price[1][f.level[1]]};
    volume[0][f.level[0]] -= f.volume;
    volume[1][f.level[1]] -= f.volume;
    fill_spread(a, index, f.volume, at);
  }
}

void Exchange::fill_spread(Account& a, std::size_t index, int volume, const double (&price)[2]) {
  CThostFtdcOrderField& o = a.orders[index];
  const CThostFtdcInstrumentField& info = *instrument(o.InstrumentID);
  const auto legs = traded_legs(info, o.Direction);
  trade_on(o, volume);
  CThostFtdcTradeField t[2];
  for (int i = 0; i < 2; ++i) {
    t[i] = trade_for(o, volume, price[i]);
    t[i].InstrumentID = t[i].ExchangeInstID = legs[i].first;
    t[i].Direction = legs[i].second;
    // On an exchange that combines positions the legs trade into a combination.
    if (combines(info.ExchangeID)) t[i].TradeType = THOST_FTDC_TRDT_CombinationDerived;
  }
  if (t[0].OffsetFlag == THOST_FTDC_OF_Open)
    book_spread_open(a, index, t);
  else
    book_spread_close(a, o.InstrumentID, t);
  a.trades.push_back(t[0]);
  a.trades.push_back(t[1]);
  push_order(a, a.orders[index]);
  push_trade(a, t[0]);
  push_trade(a, t[1]);
}

}  // namespace velmora::ctp::paper
