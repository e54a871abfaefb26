// What an order trades and what an opening holds while it lives. An order on a spread trades
// its two legs: leg one in the order's direction, leg two as the strategy says (against it when
// the exchange lists no such strategy, as for a calendar spread). Its own price is a difference
// of the legs' prices, often 0 or below, so the legs are valued at their own quotes.
#include "ctp/constants.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/lot_rules.h"
#include "ctp/paper/strategies.h"

namespace velmora::ctp::paper {

std::vector<std::pair<std::string, char>> Exchange::traded_legs(
    const CThostFtdcInstrumentField& info, char direction) const {
  if (!is_spread(&info)) return {{info.InstrumentID, direction}};
  const std::optional<SpreadId> id = spread_id(info.InstrumentID);
  if (!id) return {};
  const char two = leg_two_direction(info.ExchangeID, *id, direction, instrument(id->leg_one))
                       .value_or(opposite(direction));
  return {{id->leg_one, direction}, {id->leg_two, two}};
}

OrderCost Exchange::opening_cost(const Account& a, const std::string& id, char direction,
                                 char price_type, double limit_price, int volume) const {
  OrderCost cost;
  const auto* info = instrument(id);
  const bool own_price = !is_spread(info) && price_type == THOST_FTDC_OPT_LimitPrice;
  const auto legs = info ? traded_legs(*info, direction)
                         : std::vector<std::pair<std::string, char>>{{id, direction}};
  for (const auto& [leg, side] : legs) {
    const auto* leg_info = instrument(leg);
    const double price = own_price ? limit_price : reference_price(leg);
    cost.commission += commission_of(a, leg, THOST_FTDC_OF_Open, price, volume, true);
    if (is_option(leg_info) && side == THOST_FTDC_D_Buy)
      cost.cash += price * leg_info->VolumeMultiple * volume;
    else
      cost.margin += margin_of(leg, side, price, volume);
  }
  return cost;
}

}  // namespace velmora::ctp::paper
