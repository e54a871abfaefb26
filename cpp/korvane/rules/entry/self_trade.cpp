/*
 * Refuses a limit order that could trade against an own resting order: self_trade_filter says
 * which orders to fetch, and check_self_trade compares them with the quote.
 */
#include "korvane/rules/entry/self_trade.h"

#include "core/text.h"

namespace velmora::korvane::trader::entry {

orders::OrderFilter self_trade_filter(const OrderTicket& t) {
  orders::OrderFilter f;
  f.InstrumentID = t.InstrumentID;
  f.OrderStatus = "Alive";
  f.Direction = t.Direction == "Sell" ? "Buy" : "Sell";
  return f;
}

Verdict check_self_trade(const OrderTicket& t, std::span<const ledger::OrderRecord> opposite,
                         const ledger::QuoteRecord& q) {
  // A market order has no limit price to compare, so it passes.
  if (!t.LimitPrice) return std::nullopt;
  const double price = *t.LimitPrice;
  for (const ledger::OrderRecord& own : opposite) {
    if (t.Direction == "Sell") {
      // With the best bid at 3502, a sell at 3500 is refused if an own buy rests at 3502, but not
      // if that buy rests at 3501.
      if (price <= own.LimitPrice && own.LimitPrice == q.BidPrice1)
        return order_refusal(":买一价" + core::repr_float(q.BidPrice1) +
                             "存在未成交的挂单,未成交数量" + core::repr_int(own.VolumeTotal) +
                             ",有自成交可能");
    } else if (t.Direction == "Buy") {
      if (price >= own.LimitPrice && own.LimitPrice == q.AskPrice1)
        return order_refusal(":卖一价" + core::repr_float(q.AskPrice1) +
                             "存在未成交的挂单,未成交数量" + core::repr_int(own.VolumeTotal) +
                             ",有自成交可能");
    }
  }
  return std::nullopt;
}

}  // namespace velmora::korvane::trader::entry
