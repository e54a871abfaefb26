// The trade-return consumer of a live session: each item of `_OnRtnTradequeue` goes to the
// trade-return processing (fills/trade_processing.h) over the session's desk; while the channel is
// empty, the parked trades whose orders have come are booked.
#pragma once

#include <memory>

#include "korvane/desk/channels.h"
#include "korvane/trader/fills/trade_processing.h"

namespace velmora::korvane::trader {

class TraderApi;

class TradeConsumer {
 public:
  explicit TradeConsumer(TraderApi& s);
  ~TradeConsumer();
  TradeConsumer(const TradeConsumer&) = delete;
  TradeConsumer& operator=(const TradeConsumer&) = delete;

  // One item of the channel, taken now. A return that cannot be handled is logged and passed
  // over: the returns behind it still are.
  void handle(desk::Item& item);
  // Books the parked trades whose orders have come; true while some stay parked.
  bool retry();

 private:
  // Forgets the parked trades that details loaded from the exchange since hold already.
  void drop_reflected();

  TraderApi& s_;
  std::unique_ptr<fills::TradeDesk> desk_;
  fills::TradeReturns returns_;
};

}  // namespace velmora::korvane::trader
