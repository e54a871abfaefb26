/*
 * Turns one opening leg into an amount of money and sets it against what the account can still
 * spend. Missing records travel as NaN through available_funds and leg_need, so the decision to
 * refuse is taken in one place, check_funds.
 */
#include "korvane/rules/entry/funds_check.h"

#include <cmath>

#include "core/text.h"
#include "korvane/rules/accounting/option_value.h"

namespace velmora::korvane::trader::entry {

double available_funds(const ledger::AccountRecord& account, double margins, double commissions) {
  if (!account.ctp) return NAN;
  const auto& a = *account.ctp;
  // Only a gain is taken off: a profit of 500 lowers the funds by 500, while a loss of 500 gives 0
  // here and is not added back.
  const double profit = 0.0 > a.PositionProfit ? 0.0 : a.PositionProfit;
  const double frozen_margin = a.FrozenMargin > margins ? a.FrozenMargin : margins;
  const double frozen_commission =
      a.FrozenCommission > commissions ? a.FrozenCommission : commissions;
  return a.Balance - profit - a.CurrMargin - frozen_margin - frozen_commission - a.FrozenCash -
         a.DeliveryMargin;
}

double leg_need(const OrderTicket& t, const LegCosts& c) {
  // Without the leg's record, or a future's position rates, there is no need to count: NaN,
  // which the funds check refuses.
  if (!c.leg || (!c.leg->is_option() && !c.position)) return NAN;
  const double multiple = c.leg->VolumeMultiple;
  // At price 4000, multiple 10, money ratio 0.0001 and volume ratio 0, two lots cost 2 * (4000 *
  // 10 * 0.0001 + 0) = 8.
  const double commission =
      t.Volume * (c.LastPrice * multiple * c.rates.OpenRatioByMoney + c.rates.OpenRatioByVolume);
  double per_lot = 0.0;
  if (c.leg->is_option())
    per_lot = t.is_buy() ? accounting::option_royalty(*c.leg, c.LastPrice)
                         : accounting::option_margin(*c.leg, c.LastPrice, c.trade_cost);
  else if (t.is_buy())
    per_lot =
        c.LastPrice * multiple * c.position->margin_rate_long + c.position->margin_volume_long;
  else
    per_lot =
        c.LastPrice * multiple * c.position->margin_rate_short + c.position->margin_volume_short;
  return 0.0 + commission + t.Volume * per_lot;
}

Verdict check_funds(double need, double available) {
  // A need equal to the funds passes. The finite tests come first because a comparison with NaN is
  // false and would let the order through.
  if (std::isfinite(need) && std::isfinite(available) && !(need > available)) return std::nullopt;
  Refusal r = order_refusal(":可用资金不足,可用资金:" + core::repr_float(available) +
                            ",下单保证金/权利金" + core::repr_float(need));
  r.request_label = ",下单参数:";
  return r;
}

}  // namespace velmora::korvane::trader::entry
