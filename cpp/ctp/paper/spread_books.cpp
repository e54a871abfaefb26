// What a spread order's fill books. On DCE, GFEX and CZCE its opening forms a combination of
// the lots its two trades opened (one combination per order, which each later fill joins); its
// close takes its legs' lots in the order a client books a combination order's close: each
// leg's plain lots first, then its combined lots, and the combinations it touched give up the
// other side's surplus (see book_spread_close for each exchange's passes). Elsewhere the legs
// are plain lots, opened and closed as single-leg fills are.
#include <string>
#include <vector>

#include "ctp/constants.h"
#include "ctp/paper/comb_lots.h"
#include "ctp/paper/exchange.h"

namespace velmora::ctp::paper {

void Exchange::book_spread_open(Account& a, std::size_t index, const CThostFtdcTradeField (&t)[2]) {
  book_trade(a, t[0]);
  book_trade(a, t[1]);
  if (t[0].TradeType != THOST_FTDC_TRDT_CombinationDerived) return;
  const CThostFtdcOrderField& o = a.orders[index];
  auto [known, fresh] = a.spread_combination.try_emplace(index, std::string());
  if (fresh) known->second = next_com_trade_id(a.combine_details);
  for (int leg = 0; leg < 2; ++leg) {
    Detail key;
    key.InstrumentID = t[leg].InstrumentID;
    key.OpenDate = trading_day_;
    key.Direction = t[leg].Direction;
    key.TradeID = t[leg].TradeID;
    const Detail* d = find_detail(a.details, key, THOST_FTDC_TRDT_CombinationDerived);
    if (!d) continue;
    Combined c =
        combination_row(*d, known->second, o.InstrumentID, leg, t[leg].Volume, trading_day_);
    c.Margin = d->Margin;
    c.ExchMargin = d->ExchMargin;
    c.MarginRateByMoney = d->MarginRateByMoney;
    c.MarginRateByVolume = d->MarginRateByVolume;
    a.combine_details.push_back(c);
  }
}

void Exchange::book_spread_close(Account& a, const std::string& spread,
                                 const CThostFtdcTradeField (&t)[2]) {
  // Zhengzhou closes leg one as a single-leg close would, its combinations rebalanced, then leg
  // two from what that left (the lots released included). Where no position is combined (SHFE,
  // INE, CFFEX), one pass over each leg: the same.
  if (!counts_time_first(t[0].ExchangeID)) {
    book_trade(a, t[0]);
    book_trade(a, t[1]);
    return;
  }
  // Dalian and Guangzhou: the profit over TimeFirstVolume on each leg, each leg's plain lots,
  // then each leg's combined lots, those of the spread's own combinations first, then one
  // rebalancing of every combination touched.
  int left[2];
  for (int leg = 0; leg < 2; ++leg) {
    book_premium(a, t[leg]);
    book_time_first(a, t[leg]);
  }
  for (int leg = 0; leg < 2; ++leg) left[leg] = close_plain(a, t[leg], t[leg].Volume);
  std::vector<std::string> touched;
  for (int leg = 0; leg < 2; ++leg) {
    left[leg] = close_combined(
        a, t[leg], left[leg],
        [&](const Combined& c) { return c.CombInstrumentID == spread && c.LegID == leg; },
        touched);
    close_combined(
        a, t[leg], left[leg], [&](const Combined& c) { return c.CombInstrumentID != spread; },
        touched);
  }
  rebalance(a, touched);
}

}  // namespace velmora::ctp::paper
