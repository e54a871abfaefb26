// Lookups over the order book: the orders that pass a set of filters, and an
// order by its id. Strategy code, the order entry (self-trade check), the
// frozen-margin rule and the backtest ask them.
//
// The find_ forms give pointers into the book for a caller that holds
// data_lock; the get_ forms take data_lock themselves and give copies, which
// the caller may keep and change without touching the book.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::orders {

using ledger::OrderRecord;

// The filters of an order lookup; an empty one is switched off. The three word filters take
// only the words below, exactly as written; any other word selects no order at all.
struct OrderFilter {
  std::string InstrumentID;
  std::string OrderStatus;     // "Alive" (status 1, 3, or a: sent, not yet answered) or
                               // "Finished" (0, 2, 4, 5)
  std::string CombOffsetFlag;  // "Open" (flag exactly "0") or "Close" (any other flag)
  std::string Direction;       // "Buy" (0) or "Sell" (1)
  std::string OrderMemo;
};

// The filter read once, for a pass over a whole book.
class OrderMatch {
 public:
  explicit OrderMatch(const OrderFilter& filter);
  // The order passes every filter that is on.
  bool operator()(const OrderRecord& order) const;

  // A word filter: off, its first word (Alive, Open, Buy), its second, or another word.
  enum class Word { Off, First, Second, Nothing };

 private:
  std::string InstrumentID_, OrderMemo_;
  Word status_, offset_, direction_;
};

inline bool passes(const OrderRecord& order, const OrderFilter& filter) {
  return OrderMatch(filter)(order);
}

// The orders that pass, in book order.
std::vector<const OrderRecord*> find_orders(const ledger::OrderBook& book,
                                            const OrderFilter& filter);
std::vector<OrderRecord> get_symbol_order(const ledger::Ledger& books, const OrderFilter& filter);

// An order by its id: the order stored under order_id when there is one; else, for an empty
// order_id, the orders of InstrumentID and OrderMemo (each switched off when empty), in book
// order; else none (the book keeps every order under its own id).
struct IdOrders {
  std::optional<OrderRecord> hit;
  std::vector<OrderRecord> list;
};
IdOrders get_id_order(const ledger::Ledger& books, const std::string& InstrumentID,
                      const std::string& order_id, const std::string& OrderMemo);

}  // namespace velmora::korvane::trader::orders
