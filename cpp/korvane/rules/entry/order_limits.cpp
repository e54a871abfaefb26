/*
 * Tests an order against the fixed bounds of its instrument and the day's prices in its quote, and
 * words the refusals. check_parameters comes first for either kind of order; check_limit_order or
 * check_market_order then follows, and the first failed test decides the message. The functions
 * keep no state between calls, and the refusals for an unknown instrument or a missing quote also
 * serve the leg checks.
 */
#include "korvane/rules/entry/order_limits.h"

#include <cmath>

#include "core/repr.h"
#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/rules/entry/price_checks.h"

namespace velmora::korvane::trader::entry {

using core::repr_float;
using core::repr_int;

namespace {

// Both bounds inclusive; `kind` names the order kind the bounds belong to.
Verdict check_volume_bounds(int volume, int min, int max, const std::string& kind) {
  // With bounds 1 and 500, volumes 1 and 500 pass, while 501 is refused here and 0 by the next
  // test.
  if (volume > max)
    return order_refusal(":报单数量超过" + kind + "最大下单量," + kind +
                         "最大下单量:" + repr_int(max));
  if (volume < min)
    return order_refusal(":报单数量小于" + kind + "最小下单量," + kind +
                         "最小下单量:" + repr_int(min));
  return std::nullopt;
}

}  // namespace

Refusal unknown_instrument(const std::string& InstrumentID) {
  return Refusal{" -报单失败,不支持的合约" + InstrumentID, "", "\n"};
}

// The id may be that of a leg rather than of the order itself, so the message names the instrument
// whose quote is missing.
Refusal no_quote(const std::string& InstrumentID) {
  return order_refusal(":" + InstrumentID + "无行情,不能报单");
}

Refusal bad_price_or_volume() { return order_refusal(":输入价格或下单数量错误"); }

Verdict check_limit_band(double price, const ctp::CThostFtdcDepthMarketDataField& q) {
  if (within_limit_band(price, q.UpperLimitPrice, q.LowerLimitPrice)) return std::nullopt;
  return order_refusal(":报单价格超过停板价范围,涨停价:" + repr_float(q.UpperLimitPrice) +
                       ",跌停价:" + repr_float(q.LowerLimitPrice));
}

Verdict check_parameters(const OrderTicket& t, bool volume_is_integer, std::string_view volume_text,
                         const ledger::InstrumentRecord& ins, const ledger::QuoteRecord& q,
                         std::string_view price_text) {
  // A missing price is not bad here, because a market order may have none; a limit order without
  // one is refused later by check_limit_order. Offset words are matched exactly, so any spelling
  // but these three is refused.
  const bool bad = (t.LimitPrice && std::isnan(*t.LimitPrice)) || !volume_is_integer ||
                   !names_side_and_exchange(t, ins) ||
                   (t.Offset != "Open" && t.Offset != "Close" && t.Offset != "CloseToday") ||
                   !t.words_are_text;
  if (!bad) return std::nullopt;
  return bad_parameters(t, volume_text, ins, q, price_text);
}

bool known_direction(std::string_view Direction) {
  return Direction == "Buy" || Direction == "Sell";
}

bool names_side_and_exchange(const OrderTicket& t, const ledger::InstrumentRecord& ins) {
  // The exchange is compared with the instrument record, not with a list of known names, so a real
  // exchange that is not this instrument's own fails too.
  return known_direction(t.Direction) && t.ExchangeID == ins.ExchangeID;
}

Refusal bad_parameters(const OrderTicket& t, std::string_view volume_text,
                       const ledger::InstrumentRecord& ins, const ledger::QuoteRecord& q,
                       std::string_view price_text) {
  std::string m = " -报单失败,输入参数不合法,价格:";
  // The caller's own text wins when there is one, so a price that could not be read as a number
  // appears as it was written; otherwise the ticket's value is printed.
  m += price_text.empty() ? core::repr_value(t.LimitPrice) : std::string(price_text);
  m += ",数量:";
  m += volume_text;
  m += ",最小限价单数量:" + repr_int(ins.MinLimitOrderVolume) +
       ",最大限价单数量:" + repr_int(ins.MaxLimitOrderVolume);
  m += ",最小市价单数量:" + repr_int(ins.MinMarketOrderVolume) +
       ", 最大市价单数量:" + repr_int(ins.MaxMarketOrderVolume) +
       ", ,跌停价:" + repr_float(q.LowerLimitPrice) + ",涨停价:" + repr_float(q.UpperLimitPrice);
  m += ",价格最小跳:" + repr_float(ins.PriceTick) + ",交易方向:" + t.Direction +
       ",开平:" + t.Offset + ",合约交易所:" + ins.ExchangeID;
  return Refusal{m, "", ""};
}

Verdict check_limit_order(const OrderTicket& t, const ledger::InstrumentRecord& ins,
                          const ledger::QuoteRecord& q) {
  // Volume is tested before price, so an order wrong in both is refused for its volume.
  if (auto r =
          check_volume_bounds(t.Volume, ins.MinLimitOrderVolume, ins.MaxLimitOrderVolume, "限价单"))
    return r;
  // The bounds alone do not rule out zero: with a minimum of 0, a volume of 0 passes them and is
  // stopped here. The price test must also stay ahead of the dereference below.
  if (!t.LimitPrice || t.Volume <= 0) return bad_price_or_volume();
  const double price = *t.LimitPrice;
  if (auto r = check_limit_band(price, q)) return r;
  // A tick that is not a positive number, or a price no whole number of ticks reaches, has no
  // multiple to test: refused like a price off the tick.
  if (!on_tick(ins.PriceTick, price))
    return order_refusal(":报单价格不是最小变动价位整数倍,最小变动价位:" +
                         repr_float(ins.PriceTick));
  // Banding is a separate range from the day's limits, so a price inside the limits and on the
  // tick can still be refused here.
  if (!within_banding(price, q))
    return order_refusal(":报单价格超过上下带价范围,上带价:" + repr_float(q.BandingUpperPrice) +
                         ",下带价:" + repr_float(q.BandingLowerPrice));
  return std::nullopt;
}

Verdict check_market_order(const OrderTicket& t, const ledger::InstrumentRecord& ins) {
  // Tested before the volume, so a combination is refused whatever its size.
  if (ins.ProductClass == ctp::THOST_FTDC_PC_Combination) return Refusal{" -组合合约不支持市价单"};
  return check_volume_bounds(t.Volume, ins.MinMarketOrderVolume, ins.MaxMarketOrderVolume,
                             "市价单");
}

}  // namespace velmora::korvane::trader::entry
