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
  std::sort(places.begin(), places.end());
  return places;
}

void Ledger::clear_connection_books() {
  std::lock_guard lk(data_lock);
  // Still kept from a connection whose reload never came, or kept now: the newest record stands.
  for (const auto& [id, order] : OrderDict)
    if (sent_orders.contains(id)) sent_awaiting_reload.set(id, order);
  OrderDict.clear();
  orders_reloading = true;
  TradeDict.clear();
  PositionDetailDict.clear();
  PositionCombineDetailDict.clear();
  PositionDict.clear();
  order_ComTradeID.clear();
  funds_order.forget_orders();
}

std::vector<OrderRecord> Ledger::take_sent_not_reloaded() {
  std::vector<OrderRecord> gone;
  for (const auto& [id, order] : sent_awaiting_reload)
    if (!OrderDict.contains(id)) gone.push_back(order);
  sent_awaiting_reload.clear();
  return gone;
}

}  // namespace velmora::korvane::trader::ledger
