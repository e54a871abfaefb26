// The trade-return consumer of a trading session: each item of `_OnRtnTradequeue` goes to the
// trade-return processing (rules/fills/trade_processing.h) over the session's trade desk, under
// the session's rules; while the channel is empty, the parked trades whose orders have come are
// booked. The live session and the backtest run this one consumer, each with its own desk.
#pragma once

#include "korvane/kernel/channels.h"
#include "korvane/rules/fills/trade_processing.h"

namespace velmora::korvane::kernel {

class TradeConsumer {
 public:
  TradeConsumer(trader::ledger::Ledger& books, trader::fills::TradeDesk& desk,
                trader::fills::ReturnRules rules = {});
  TradeConsumer(const TradeConsumer&) = delete;
  TradeConsumer& operator=(const TradeConsumer&) = delete;

  // One item of the channel, taken now. A return that cannot be handled is logged and passed
  // over: the returns behind it still are.
  void handle(Item& item);
  // Books the parked trades whose orders have come; true while some stay parked.
  bool retry();
  // After the stop item: the parked trades whose orders the order side still books are booked
  // too, as the desk allows (a worker's failure parks the trades waiting then).
  void settle();

 private:
  // Forgets the parked trades that details loaded from the exchange since hold already.
  void drop_reflected();

  trader::fills::TradeDesk& desk_;
  trader::fills::TradeReturns returns_;
};

}  // namespace velmora::korvane::kernel
