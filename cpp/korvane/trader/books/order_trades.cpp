#include "korvane/trader/books/order_trades.h"

#include "korvane/trader/books/keys.h"

namespace velmora::korvane::trader::books {

std::vector<TradeRecord> get_trade_of_order(const Books& books, const std::string& order_id) {
  const OrderRecord* order = books.OrderDict.find(order_id);
  if (!order || books.TradeDict.empty()) return {};
  std::vector<TradeRecord> trades;
  long long volume = 0;
  for (const auto& [id, t] : books.TradeDict) {
    if (t.ExchangeID == order->ExchangeID && t.OrderSysID == order->OrderSysID) {
      trades.push_back(t);
      volume += t.Volume;
    }
  }
  const bool spread = order->InstrumentID.find('&') != std::string::npos;
  const long long expected = spread ? 2LL * order->VolumeTraded : order->VolumeTraded;
  if (volume != expected) return {};
  return trades;
}

void attach_trades(const Books& books, OrderRecord& order) {
  order.trades_list = get_trade_of_order(books, order.order_id);
  if (order.trades_list->empty()) return;
  double amount = 0.0;
  if (order.InstrumentID.find('&') == std::string::npos) {
    for (const TradeRecord& t : *order.trades_list) amount += t.Volume * t.Price;
  } else {
    auto [first, second] = spread_legs(order.InstrumentID);
    double buy = 0.0, sell = 0.0;
    for (const TradeRecord& t : *order.trades_list) {
      if (t.InstrumentID == first) buy += t.Volume * t.Price;
      if (t.InstrumentID == second) sell += t.Volume * t.Price;
    }
    amount = buy - sell;
  }
  order.fill = TradePrice{amount / order.VolumeTraded};
}

}  // namespace velmora::korvane::trader::books
