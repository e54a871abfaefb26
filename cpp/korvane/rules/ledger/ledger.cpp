/*
 * Looks records up through the books' second indexes and carries order state across a
 * reconnection. Emptying the books first hands the sent orders to sent and notes each order's
 * progress, then raises orders_reloading, which later takes part in deciding whether a sent order
 * is booked.
 */
#include "korvane/rules/ledger/ledger.h"

#include <algorithm>

namespace velmora::korvane::trader::ledger {

const OrderRecord* Ledger::order_by_sys_id(const std::string& ExchangeID,
                                           const std::string& OrderSysID) const {
  const std::vector<std::size_t>& places = OrderDict.places_by({ExchangeID, OrderSysID});
  return places.empty() ? nullptr : &OrderDict.at(places.front());
}

std::vector<std::size_t> Ledger::held_detail_places() const {
  std::vector<std::size_t> places;
  PositionDetailDict.each_key<HeldByInstrument>([&](const std::string& id) {
    const std::vector<std::size_t>& p = PositionDetailDict.places_by<HeldByInstrument>(id);
    places.insert(places.end(), p.begin(), p.end());
  });
  // Places arrive grouped by instrument; sorting them restores book order across instruments.
  std::sort(places.begin(), places.end());
  return places;
}

void Ledger::clear_connection_books(int connection, std::uint64_t returns) {
  std::lock_guard lk(data_lock);
  // This and the progress loop read OrderDict, so both must run before it is cleared.
  sent.keep(OrderDict, connection, returns);
  for (const auto& [id, order] : OrderDict)
    orders_as_held[id] = {order.OrderStatus, order.VolumeTraded};
  OrderDict.clear();
  orders_reloading = true;
  TradeDict.clear();
  trade_reach.clear();
  PositionDetailDict.clear();
  PositionCombineDetailDict.clear();
  PositionDict.clear();
  order_ComTradeID.clear();
  funds_order.forget_orders();
}

// May return local itself, so the caller must keep local alive while using the result. A record
// already in the book is never overwritten here.
const OrderRecord& Ledger::book_sent(const std::string& order_id, const OrderRecord& local,
                                     int sent_on) {
  if (const OrderRecord* held = OrderDict.find(order_id)) {
    sent.note_sent(order_id);
    return *held;
  }
  if (!sent.books_insert(order_id, local, sent_on, orders_reloading)) return local;
  OrderDict.set(order_id, local);
  return *OrderDict.find(order_id);
}

}  // namespace velmora::korvane::trader::ledger
