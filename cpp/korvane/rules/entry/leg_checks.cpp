/*
 * Settles which instruments an order is checked on and the price each one's costs are counted at.
 * check_live_legs splits the order once through order_legs, then runs the CZCE quote rule and the
 * cost price for each leg in turn.
 */
#include "korvane/rules/entry/leg_checks.h"

#include <cmath>

#include "ctp/constants.h"
#include "korvane/rules/entry/order_limits.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::entry {

std::optional<std::vector<std::string>> order_legs(const OrderTicket& t,
                                                   const ledger::InstrumentRecord& ins) {
  if (ins.ProductClass != ctp::THOST_FTDC_PC_Combination)
    return std::vector<std::string>{t.InstrumentID};
  auto legs = market::spread_legs(t.InstrumentID);
  if (!legs) return std::nullopt;
  return std::vector<std::string>{legs->first, legs->second};
}

Refusal unsplittable_combination(const std::string& InstrumentID) {
  return order_refusal(":组合合约" + InstrumentID + "无法拆分为两个子合约");
}

Verdict check_czce_leg(const OrderTicket& t, const std::string& exchange_id, const std::string& leg,
                       const ledger::QuoteRecord& q) {
  if (!market::is_spread(t.InstrumentID) || exchange_id != "CZCE") return std::nullopt;
  // With limits 3600 and 4400, a bid of 4000 and an ask of 4001 pass; an ask above 4400, a bid
  // below 3600 or a NaN in any of the four fails the chain and refuses.
  if (q.UpperLimitPrice >= q.AskPrice1 && q.AskPrice1 > q.BidPrice1 &&
      q.BidPrice1 >= q.LowerLimitPrice)
    return std::nullopt;
  return order_refusal(":CZCE的组合合约子合约" + leg + "双边无报价或停板不允许报单");
}

LegPrice leg_cost_price(const OrderTicket& t, const std::string& leg,
                        const ledger::QuoteRecord* q) {
  if (t.LimitPrice && !market::is_spread(t.InstrumentID)) return {*t.LimitPrice, std::nullopt};
  // The price is 0.0 beside the refusal because a closing order ignores the refusal and carries on
  // with this price.
  if (!q) return {0.0, no_quote(leg)};
  // A last price of 0 under a lower limit of 3600 falls outside the band, so the previous
  // settlement is used.
  const double price = q->UpperLimitPrice >= q->LastPrice && q->LastPrice >= q->LowerLimitPrice
                           ? q->LastPrice
                           : q->PreSettlementPrice;
  // Without a price the costs would be NaN, and a NaN need passes every funds comparison.
  if (!std::isfinite(price))
    return {price, order_refusal(":" + leg + "无可用行情价格,不能计算下单保证金")};
  return {price, std::nullopt};
}

}  // namespace velmora::korvane::trader::entry
