// The backtest's trade-return consumer (`_checkOnRtnTrade`): the trading sessions' one consumer
// (kernel/trade_return_loop.h) over the backtest's trade desk. Nothing of a backtest starts it
// or feeds its channel (the backtest's own fills book into its position records); a caller that
// runs it gets trade returns booked into the detail books as they come, each on its own.
#pragma once

#include "korvane/rules/fills/trade_processing.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

// How a backtest books trade returns: each trade as it comes (the trade on a combination
// order's leg one closes both legs), no receipt lines, the funds figures the fills change (its
// balance is its own funds stage's; the position profits summed over every futures detail, those
// without lots included), and on CZCE both legs of a combination order closed from
// one gathering of candidates with one rebalancing. A spread order is priced from the trades it
// has so far; a close leaves SettlementPrice to the marking, and an ordinary close through
// combinations clears the leg details' margins, on the closed side and on the side released; a
// "4" fill of an order that is no spread opens without margin; the positions pushed are the
// trade's instrument's and those a close released.
inline constexpr trader::fills::ReturnRules kBacktestReturnRules{
    .batch_spreads = false,
    .log_receipts = false,
    .whole_funds = false,
    .lotless_profits = true,
    .rebalance_each_leg = false,
    .price_partial_spreads = true,
    .settle_closes = false,
    .close_clears_leg_margin = true,
    .derived_opens_free = true,
    .order_legs_refreshed = false};

// Serves OnRtnTradequeue until the stop item "exception". GIL not held.
void check_on_rtn_trade(TraderBackTestApi& s);

}  // namespace velmora::korvane::backtest
