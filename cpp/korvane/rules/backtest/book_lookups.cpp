/*
 * Reads orders, their trades and the risk counters out of the shared ledger. Each function holds
 * data_lock until its result is built, because the pointers that find returns lead into the books.
 */
#include "korvane/rules/backtest/book_lookups.h"

#include <mutex>

#include "korvane/rules/ledger/mirrors.h"

namespace velmora::korvane::backtest {

std::optional<ledger::OrderRecord> get_id_order(const ledger::Ledger& books,
                                                const std::string& order_id) {
  std::lock_guard lk(books.data_lock);
  const ledger::OrderRecord* o = books.OrderDict.find(order_id);
  if (!o) return std::nullopt;
  return *o;
}

std::vector<ledger::TradeRecord> get_trade_of_order(const ledger::Ledger& books,
                                                    const std::string& order_id) {
  std::lock_guard lk(books.data_lock);
  const ledger::OrderRecord* o = books.OrderDict.find(order_id);
  // An unknown order and an order whose trades_list is unset both give an empty vector, so a
  // caller cannot tell them apart here.
  if (!o) return {};
  return o->trades_list.value_or(std::vector<ledger::TradeRecord>{});
}

accounting::UnsplitOrderRisk get_order_risk(const ledger::Ledger& books,
                                            const std::string& InstrumentID) {
  // Held over the whole count, which reads order rows, trade rows and instrument records together.
  std::lock_guard lk(books.data_lock);
  const ledger::InstrumentBook& instruments = books.ProductPropertyDict;
  return backtest_order_risk(
      ledger::order_rows(books.OrderDict), ledger::trade_rows(books.TradeDict), InstrumentID,
      [&instruments](const std::string& id) { return instruments.find(id); });
}

}  // namespace velmora::korvane::backtest
