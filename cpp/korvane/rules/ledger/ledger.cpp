#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::ledger {

const OrderRecord* Ledger::order_by_sys_id(const std::string& ExchangeID,
                                           const std::string& OrderSysID) const {
  const std::vector<std::size_t>& places = OrderDict.places_by({ExchangeID, OrderSysID});
  return places.empty() ? nullptr : &OrderDict.at(places.front());
}

void Ledger::clear_connection_books() {
  std::lock_guard lk(data_lock);
  OrderDict.clear();
  TradeDict.clear();
  PositionDetailDict.clear();
  PositionCombineDetailDict.clear();
  PositionDict.clear();
  order_ComTradeID.clear();
  funds_order.forget_orders();
}

}  // namespace velmora::korvane::trader::ledger
