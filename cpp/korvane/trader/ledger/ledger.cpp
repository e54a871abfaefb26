/*
 * Looks up orders by exchange order id and empties the connection's books together under one lock.
 */
#include "korvane/trader/ledger/ledger.h"

namespace velmora::korvane::trader::ledger {

const OrderRecord* Ledger::order_by_sys_id(const std::string& ExchangeID,
                                           const std::string& OrderSysID) const {
  const std::vector<std::string>& keys = OrderDict.keys_by({ExchangeID, OrderSysID});
  // If several orders share the pair, the one stored first in the book is returned.
  return keys.empty() ? nullptr : OrderDict.find(keys.front());
}

void Ledger::clear_connection_books() {
  std::lock_guard lk(data_lock);
  OrderDict.clear();
  TradeDict.clear();
  PositionDetailDict.clear();
  PositionCombineDetailDict.clear();
  PositionDict.clear();
  order_ComTradeID.clear();
}

}  // namespace velmora::korvane::trader::ledger
