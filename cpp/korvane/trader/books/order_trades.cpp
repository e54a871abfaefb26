/*
 * Matches an order with its trades by exchange and system id, and derives a fill price from them.
 * Trades count only once their volumes agree with the order's traded volume, so a partly received
 * set gives an empty list and no new price.
 */
#include "korvane/trader/books/order_trades.h"

#include "korvane/trader/ledger/keys.h"

namespace velmora::korvane::trader::books {

using ledger::OrderRecord;
using ledger::TradeRecord;

std::vector<TradeRecord> get_trade_of_order(const ledger::Ledger& books,
                                            const std::string& order_id) {
  const OrderRecord* order = books.OrderDict.find(order_id);
  if (!order) return {};
  std::vector<TradeRecord> trades;
  long long volume = 0;
  for (const TradeRecord* t : books.TradeDict.find_by({order->ExchangeID, order->OrderSysID})) {
    trades.push_back(*t);
    volume += t->Volume;
  }
  if (trades.empty()) return {};
  const bool spread = order->InstrumentID.find('&') != std::string::npos;
  // Each leg of a spread trades the full volume: 3 traded spreads need leg volumes adding up to 6.
  const long long expected = spread ? 2LL * order->VolumeTraded : order->VolumeTraded;
  if (volume != expected) return {};
  return trades;
}

void attach_trades(const ledger::Ledger& books, OrderRecord& order) {
  order.trades_list = get_trade_of_order(books, order.order_id);
  if (order.trades_list->empty()) return;
  double amount = 0.0;
  if (order.InstrumentID.find('&') == std::string::npos) {
    for (const TradeRecord& t : *order.trades_list) amount += t.Volume * t.Price;
  } else {
    auto [first, second] = ledger::spread_legs(order.InstrumentID);
    double buy = 0.0, sell = 0.0;
    for (const TradeRecord& t : *order.trades_list) {
      if (t.InstrumentID == first) buy += t.Volume * t.Price;
      if (t.InstrumentID == second) sell += t.Volume * t.Price;
    }
    amount = buy - sell;
  }
  // For a spread of 3 bought at 100 and sold at 90, the amount is 300 - 270 = 30 and the price 10.
  order.fill = ledger::TradePrice{amount / order.VolumeTraded};
}

}  // namespace velmora::korvane::trader::books
