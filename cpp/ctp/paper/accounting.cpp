// Funds, positions and position details kept consistent with the fills,
// with the configured commission and margin rates.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "ctp/constants.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/lot_rules.h"
#include "ctp/paper/rate_lookup.h"

namespace velmora::ctp::paper {

// Null for an unknown instrument; the money calculations below then use a multiplier of 1. The
// pointer leads into the map, so it must not outlive the entry.
const CThostFtdcInstrumentField* Exchange::instrument(const std::string& id) const {
  auto it = instruments_.find(id);
  return it == instruments_.end() ? nullptr : &it->second;
}

// The last price if it is finite and above zero, else a finite previous settlement price, else 0,
// which is also the answer without a quote.
double Exchange::reference_price(const std::string& id) const {
  auto it = quotes_.find(id);
  if (it == quotes_.end()) return 0.0;
  const auto& q = it->second;
  if (std::isfinite(q.LastPrice) && q.LastPrice > 0) return q.LastPrice;
  if (std::isfinite(q.PreSettlementPrice)) return q.PreSettlementPrice;
  return 0.0;
}

// Without a usable last price this falls back to the very base that funds and positions measure
// profit from, so such a lot shows a profit of zero rather than a false gain or loss.
double Exchange::mark_price(const CThostFtdcInvestorPositionDetailField& d) const {
  auto it = quotes_.find(d.InstrumentID);
  if (it != quotes_.end() && std::isfinite(it->second.LastPrice) && it->second.LastPrice > 0)
    return it->second.LastPrice;
  return is_today(d) ? d.OpenPrice : d.LastSettlementPrice;
}

// Turnover times the money ratio plus lots times the fee per lot. At price 4000, multiplier 10 and
// 2 lots the turnover is 80000; a ratio of 0.0001 and 1.5 per lot give 8 + 3 = 11. The today flag
// matters for closes only, and any offset other than open counts as a close.
double Exchange::commission_of(const Account& a, const std::string& id, char offset, double price,
                               int volume, bool today) const {
  (void)a;
  const auto* info = instrument(id);
  double amount = price * (info ? info->VolumeMultiple : 1) * volume;
  double by_money = 0, by_volume = 0;
  auto pick = [&](const auto& r) {
    if (offset == THOST_FTDC_OF_Open) {
      by_money = r.OpenRatioByMoney, by_volume = r.OpenRatioByVolume;
    } else if (today) {
      by_money = r.CloseTodayRatioByMoney, by_volume = r.CloseTodayRatioByVolume;
    } else {
      by_money = r.CloseRatioByMoney, by_volume = r.CloseRatioByVolume;
    }
  };
  // An option without a rate of its own falls through to the general commission table; with no
  // rate in either, the commission is zero.
  const auto* option_rate =
      is_option(info) ? rate_for(option_commission_rates_, id, info) : nullptr;
  if (option_rate) {
    pick(*option_rate);
  } else if (const auto* r = rate_for(commission_rates_, id, info)) {
    pick(*r);
  }
  return by_money * amount + by_volume * volume;
}

// A bought option carries no margin; a sold one the fixed margin per lot of
// its trade cost. Futures: the account's margin rates, else the instrument's.
double Exchange::margin_of(const std::string& id, char direction, double price, int volume) const {
  const auto* info = instrument(id);
  if (is_option(info)) {
    if (direction == THOST_FTDC_D_Buy) return 0.0;
    // The price plays no part in a sold option's margin, and without a trade cost record it is
    // zero.
    const auto* cost = rate_for(option_trade_costs_, id, info);
    return cost ? cost->FixedMargin * volume : 0.0;
  }
  double amount = price * (info ? info->VolumeMultiple : 1) * volume;
  bool buy = direction == THOST_FTDC_D_Buy;
  // A rate found here replaces the instrument's ratios entirely, even where it is zero. At price
  // 4000, multiplier 10, 2 lots and a long money ratio of 0.1 with nothing per lot, a buy needs
  // 8000.
  if (const auto* r = rate_for(margin_rates_, id, info)) {
    return buy ? r->LongMarginRatioByMoney * amount + r->LongMarginRatioByVolume * volume
               : r->ShortMarginRatioByMoney * amount + r->ShortMarginRatioByVolume * volume;
  }
  if (!info) return 0.0;
  return (buy ? info->LongMarginRatio : info->ShortMarginRatio) * amount;
}

// Reads the account's rate table alone, without margin_of's fallback to the instrument's ratios,
// so a default result does not mean that the lot carries no margin.
HeldMarginRates Exchange::held_margin_rates(const std::string& id, char direction) const {
  const auto* r = rate_for(margin_rates_, id, instrument(id));
  if (!r) return {};
  if (direction == THOST_FTDC_D_Buy) return {r->LongMarginRatioByMoney, r->LongMarginRatioByVolume};
  return {r->ShortMarginRatioByMoney, r->ShortMarginRatioByVolume};
}

// Lots held in the given direction that the offset may close, less those already promised to live
// close orders: 5 lots held and a close order with 2 still unfilled leave 3.
int Exchange::closable(const Account& a, const std::string& id, char held, char offset) const {
  int open = 0;
  for (const auto& d : a.details)
    if (d.InstrumentID == id && d.Direction == held && closes(d, offset, is_today(d)))
      open += d.Volume;
  // Live close orders of the same side hold their volume, a spread's on each of its legs.
  char closing = opposite(held);
  each_live(a, [&](std::size_t i) {
    const CThostFtdcOrderField& o = a.orders[i];
    // The test for an empty flag must come first, as the next one reads its first character.
    if (o.CombOffsetFlag.empty() || o.CombOffsetFlag[0] == THOST_FTDC_OF_Open || !order_alive(o))
      return;
    const auto* info = instrument(o.InstrumentID);
    using Legs = std::vector<std::pair<std::string, char>>;
    // An order on an unknown instrument counts as a single leg with the order's own direction.
    const Legs legs = info ? traded_legs(*info, o.Direction) : Legs{{o.InstrumentID, o.Direction}};
    for (const auto& [leg, side] : legs)
      if (leg == id && side == closing) open -= o.VolumeTotal;
  });
  return open;
}

// A fill opens a position detail or closes lots (book_close), and books its commission and
// option premium.
void Exchange::book_premium(Account& a, const CThostFtdcTradeField& t) {
  const auto* info = instrument(t.InstrumentID);
  if (!is_option(info)) return;
  // The buyer pays and the seller receives: buying 2 lots at 50 with multiplier 10 lowers CashIn
  // by 1000. funds adds CashIn to the balance, which is how the premium reaches the account.
  const double premium_sign = t.Direction == THOST_FTDC_D_Buy ? -1.0 : 1.0;
  a.funds.CashIn += premium_sign * t.Price * info->VolumeMultiple * t.Volume;
}

void Exchange::book_trade(Account& a, const CThostFtdcTradeField& t) {
  // Booked before the branch because opening and closing fills both move premium.
  book_premium(a, t);
  if (t.OffsetFlag == THOST_FTDC_OF_Open) {
    CThostFtdcInvestorPositionDetailField d;
    d.BrokerID = t.BrokerID;
    d.Direction = t.Direction;
    d.ExchangeID = t.ExchangeID;
    d.HedgeFlag = t.HedgeFlag;
    d.InstrumentID = t.InstrumentID;
    d.InvestorID = t.InvestorID;
    d.OpenDate = trading_day_;
    d.OpenPrice = t.Price;
    d.SettlementID = 1;
    d.TradeID = t.TradeID;
    // A spread's fill opens its legs in a combination ("4"); any other fill a plain lot.
    d.TradeType = t.TradeType == THOST_FTDC_TRDT_CombinationDerived ? t.TradeType
                                                                    : THOST_FTDC_TRDT_Common;
    d.TradingDay = trading_day_;
    d.Volume = t.Volume;
    if (counts_time_first(t.ExchangeID)) d.TimeFirstVolume = t.Volume;
    auto q = quotes_.find(t.InstrumentID);
    // Without a finite previous settlement price the fill price stands in, so the field always has
    // a value to mark from.
    d.LastSettlementPrice = q != quotes_.end() && std::isfinite(q->second.PreSettlementPrice)
                                ? q->second.PreSettlementPrice
                                : t.Price;
    d.SettlementPrice = t.Price;
    const HeldMarginRates rates = held_margin_rates(t.InstrumentID, t.Direction);
    d.MarginRateByMoney = rates.MarginRateByMoney;
    d.MarginRateByVolume = rates.MarginRateByVolume;
    // Fixed at the fill price; funds and positions add up this stored amount and do not recompute
    // it as the market moves.
    d.Margin = d.ExchMargin = margin_of(t.InstrumentID, t.Direction, t.Price, t.Volume);
    a.details.push_back(d);
    double fee = commission_of(a, t.InstrumentID, t.OffsetFlag, t.Price, t.Volume, true);
    a.funds.Commission += fee;
    // The same fee is also kept by instrument and position direction, where positions looks it up;
    // both totals must be raised together to agree.
    a.commission[{t.InstrumentID, posi_direction(t.Direction)}] += fee;
    return;
  }
  book_close(a, t);
}

CThostFtdcTradingAccountField Exchange::funds(const Account& a) const {
  // Works on a copy, so the account is left as it was. Commission, close profit and CashIn are
  // running totals kept from the fills, while the fields zeroed next are rebuilt by the loops
  // below and would count twice if they kept old values.
  CThostFtdcTradingAccountField f = a.funds;
  f.TradingDay = trading_day_;
  f.PositionProfit = f.CurrMargin = f.ExchangeMargin = 0;
  f.FrozenMargin = f.FrozenCommission = f.FrozenCash = 0;
  for (const auto& d : a.details) {
    const auto* info = instrument(d.InstrumentID);
    // Margin stays with Volume, the lots a close released it from.
    if (d.Volume > 0) {
      f.CurrMargin += d.Margin;
      f.ExchangeMargin += d.ExchMargin;
    }
    const int lots = held_lots(d);
    // Options earn no position profit here, as their money moves through the premium. The skip
    // comes after the margin sums, so a sold option's margin still counts.
    if (lots == 0 || is_option(info)) continue;
    // Today's lot is measured from its open price, an earlier one only from the last settlement: 3
    // long lots settled at 110 and marked at 112 with multiplier 10 show 60, whatever they were
    // opened at.
    double base = is_today(d) ? d.OpenPrice : d.LastSettlementPrice;
    double mult = info ? info->VolumeMultiple : 1;
    f.PositionProfit += (mark_price(d) - base) * mult * lots * sign_of(d.Direction);
  }
  // Live open orders hold margin, commission and, for bought options, the premium.
  each_live(a, [&](std::size_t i) {
    const CThostFtdcOrderField& o = a.orders[i];
    // Close orders freeze no money; closable holds back their lots instead.
    if (!order_alive(o) || o.CombOffsetFlag.empty() || o.CombOffsetFlag[0] != THOST_FTDC_OF_Open)
      return;
    // Costed on the unfilled volume, so the frozen amounts shrink as the order fills.
    const OrderCost held = opening_cost(a, o.InstrumentID, o.Direction, o.OrderPriceType,
                                        o.LimitPrice, o.VolumeTotal);
    f.FrozenMargin += held.margin;
    f.FrozenCommission += held.commission;
    f.FrozenCash += held.cash;
  });
  // With PreBalance 100000, position profit 500, commission 20 and margin 8000, the balance is
  // 100480 and 91980 is available. With a loss of 500 they are 99480 and 91480.
  f.Balance = f.PreBalance - f.Withdraw + f.Deposit + f.CloseProfit + f.PositionProfit + f.CashIn -
              f.Commission;
  // A gain not yet realised is no money to trade with, as brokers usually count it; a loss is
  // one less.
  f.Available = f.Balance - std::max(0.0, f.PositionProfit) - f.CurrMargin - f.FrozenMargin -
                f.FrozenCommission - f.FrozenCash;
  // Available may fall below zero; the withdrawal quota stops there.
  f.WithdrawQuota = std::max(0.0, f.Available);
  return f;
}

// One record per instrument, direction and position date (today's and
// earlier positions apart on the Shanghai exchanges), closed ones included. Lots are counted as
// held_lots counts them; margin, opened and closed volumes with Volume.
std::vector<CThostFtdcInvestorPositionField> Exchange::positions(const Account& a) const {
  // The ordered key also sets the order of the result: instrument, then direction, then position
  // date.
  std::map<std::tuple<std::string, char, char>, CThostFtdcInvestorPositionField> out;
  for (const auto& d : a.details) {
    const auto* info = instrument(d.InstrumentID);
    double mult = info ? info->VolumeMultiple : 1;
    bool today = is_today(d);
    char dir = posi_direction(d.Direction);
    char date =
        (splits_today(d.ExchangeID) && !today) ? THOST_FTDC_PSD_History : THOST_FTDC_PSD_Today;
    // The first detail of a group creates the record. Sums grow with each detail, while plainly
    // assigned fields, such as the margin rates, hold the last detail's values.
    auto& p = out[{d.InstrumentID, dir, date}];
    p.BrokerID = d.BrokerID;
    p.ExchangeID = d.ExchangeID;
    p.HedgeFlag = d.HedgeFlag;
    p.InstrumentID = d.InstrumentID;
    p.InvestorID = d.InvestorID;
    p.PosiDirection = dir;
    p.PositionDate = date;
    p.SettlementID = 1;
    p.TradingDay = trading_day_;
    p.PreSettlementPrice = d.LastSettlementPrice;
    p.SettlementPrice = mark_price(d);
    p.MarginRateByMoney = d.MarginRateByMoney;
    p.MarginRateByVolume = d.MarginRateByVolume;
    const int lots = held_lots(d);
    p.Position += lots;
    if (today) {
      p.TodayPosition += lots;
      // Remaining plus closed lots give back what was opened: 5 opened and 2 closed leave 3 + 2 =
      // 5.
      p.OpenVolume += d.Volume + d.CloseVolume;
      p.OpenAmount += d.OpenPrice * mult * (d.Volume + d.CloseVolume);
    } else {
      // Closed lots stay in this count, so closing an earlier position lowers Position but not
      // YdPosition.
      p.YdPosition += d.Volume + d.CloseVolume;
    }
    p.CloseVolume += d.CloseVolume;
    p.CloseAmount += d.CloseAmount;
    p.CloseProfitByDate += d.CloseProfitByDate;
    p.CloseProfitByTrade += d.CloseProfitByTrade;
    p.CloseProfit += d.CloseProfitByDate;
    p.UseMargin += d.Margin;
    p.ExchangeMargin += d.ExchMargin;
    double base = today ? d.OpenPrice : d.LastSettlementPrice;
    // Uses the same base as the profit below, so cost and profit fit together; OpenCost keeps the
    // original open price.
    p.PositionCost += base * mult * lots;
    p.OpenCost += d.OpenPrice * mult * lots;
    if (!is_option(info))
      p.PositionProfit += (mark_price(d) - base) * mult * lots * sign_of(d.Direction);
  }
  // The day's commission of an instrument and direction stands on its first record.
  std::vector<CThostFtdcInvestorPositionField> v;
  // Today's and earlier lots can form two records under one commission key; charging only the
  // first keeps a sum over the records from counting the fee twice.
  std::map<std::pair<std::string, char>, bool> charged;
  for (auto& [key, p] : out) {
    auto k = std::make_pair(p.InstrumentID, p.PosiDirection);
    if (!charged[k]) {
      auto c = a.commission.find(k);
      if (c != a.commission.end()) p.Commission = c->second;
      charged[k] = true;
    }
    v.push_back(p);
  }
  return v;
}

}  // namespace velmora::ctp::paper
