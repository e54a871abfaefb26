// What a spread order's fill books. On DCE, GFEX and CZCE its opening forms a combination of
// the lots its two trades opened (one combination per order, which each later fill joins); its
// close takes the lots of the spread's combinations first, oldest first, both legs of a
// combination together, and only then, for what they cannot cover, the lots a single-leg close
// takes. Elsewhere the legs are plain lots, opened and closed as single-leg fills are.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ctp/constants.h"
#include "ctp/paper/comb_lots.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/lot_order.h"
#include "ctp/paper/lot_rules.h"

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
  // The rows of each of the spread's combinations that hold lots the trades close, by leg.
  std::map<std::string, std::vector<std::size_t>> rows[2];
  for (std::size_t i = 0; i < a.combine_details.size(); ++i) {
    const Combined& c = a.combine_details[i];
    if (c.CombInstrumentID != spread || c.TotalAmt <= 0 || c.LegID < 0 || c.LegID > 1) continue;
    const CThostFtdcTradeField& closing = t[c.LegID];
    if (c.InstrumentID == closing.InstrumentID && c.Direction == opposite(closing.Direction))
      rows[c.LegID][c.ComTradeID].push_back(i);
  }
  const auto oldest_row = [&](const std::vector<std::size_t>& v) {
    return *std::min_element(v.begin(), v.end(), [&](std::size_t x, std::size_t y) {
      return opened_before(&a.combine_details[x], &a.combine_details[y]);
    });
  };
  // Combinations held on both legs, oldest first by their leg one.
  std::vector<std::string> order;
  for (const auto& [id, v] : rows[0])
    if (rows[1].count(id)) order.push_back(id);
  std::stable_sort(order.begin(), order.end(), [&](const std::string& x, const std::string& y) {
    return opened_before(&a.combine_details[oldest_row(rows[0][x])],
                         &a.combine_details[oldest_row(rows[0][y])]);
  });
  std::vector<std::pair<std::size_t, int>> taken[2];
  int left = t[0].Volume;
  for (const std::string& id : order) {
    if (left == 0) break;
    int held[2] = {0, 0};
    for (int leg = 0; leg < 2; ++leg)
      for (std::size_t i : rows[leg][id]) held[leg] += a.combine_details[i].TotalAmt;
    const int q = std::min({left, held[0], held[1]});
    for (int leg = 0; leg < 2; ++leg) {
      std::vector<std::size_t>& side = rows[leg][id];
      std::stable_sort(side.begin(), side.end(), [&](std::size_t x, std::size_t y) {
        return opened_before(&a.combine_details[x], &a.combine_details[y]);
      });
      int want = q;
      for (std::size_t i : side) {
        const int r = std::min(want, a.combine_details[i].TotalAmt);
        if (r > 0) taken[leg].emplace_back(i, r);
        want -= r;
      }
    }
    left -= q;
  }
  book_trade(a, t[0], taken[0]);
  book_trade(a, t[1], taken[1]);
}

}  // namespace velmora::ctp::paper
