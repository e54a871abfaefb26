/*
 * Selects orders from the order book by a set of filters, or one order by its id. The filter's
 * words are turned into a small enum once, and the resulting predicate runs over the records of
 * the book, giving pointers in book order. The get_ lookups hold data_lock over both the search
 * and the copying, so no pointer into the book leaves them.
 */
#include "korvane/rules/orders/order_lookups.h"

#include <mutex>

#include "ctp/constants.h"
#include "korvane/rules/accounting/order_terms.h"

namespace velmora::korvane::trader::orders {

namespace {

template <class Pred>
std::vector<const OrderRecord*> orders_where(const ledger::OrderBook& book, Pred pass) {
  std::vector<const OrderRecord*> out;
  for (const auto& [k, r] : book)
    if (pass(r)) out.push_back(&r);
  return out;
}

std::vector<OrderRecord> copies(const std::vector<const OrderRecord*>& found) {
  std::vector<OrderRecord> out;
  out.reserve(found.size());
  for (const OrderRecord* r : found) out.push_back(*r);
  return out;
}

}  // namespace

namespace {

// The match is exact: with the words Buy and Sell, "Buy" gives First, while "buy" gives Nothing,
// which later rejects every order.
OrderMatch::Word word(const std::string& text, const char* first, const char* second) {
  if (text.empty()) return OrderMatch::Word::Off;
  if (text == first) return OrderMatch::Word::First;
  if (text == second) return OrderMatch::Word::Second;
  return OrderMatch::Word::Nothing;
}

// A word filter: off, or its first or second word for what the record's code is.
bool word_passes(OrderMatch::Word w, bool is_first, bool is_second) {
  switch (w) {
    case OrderMatch::Word::Off:
      return true;
    case OrderMatch::Word::First:
      return is_first;
    case OrderMatch::Word::Second:
      return is_second;
    case OrderMatch::Word::Nothing:
      break;
  }
  return false;
}

}  // namespace

OrderMatch::OrderMatch(const OrderFilter& filter)
    : InstrumentID_(filter.InstrumentID),
      OrderMemo_(filter.OrderMemo),
      status_(word(filter.OrderStatus, "Alive", "Finished")),
      offset_(word(filter.CombOffsetFlag, "Open", "Close")),
      direction_(word(filter.Direction, "Buy", "Sell")) {}

bool OrderMatch::operator()(const OrderRecord& o) const {
  if (!InstrumentID_.empty() && o.InstrumentID != InstrumentID_) return false;
  if (!word_passes(status_, accounting::is_alive(o), accounting::is_finished(o))) return false;
  const bool open = accounting::is_opening(o);
  // Close is whatever is not Open, so an order passes exactly one of the two words.
  if (!word_passes(offset_, open, !open)) return false;
  // Unlike the offset, a direction code that is neither Buy nor Sell passes only while this filter
  // is off.
  if (!word_passes(direction_, o.Direction == ctp::THOST_FTDC_D_Buy,
                   o.Direction == ctp::THOST_FTDC_D_Sell))
    return false;
  return OrderMemo_.empty() || o.OrderMemo == OrderMemo_;
}

std::vector<const OrderRecord*> find_orders(const ledger::OrderBook& book,
                                            const OrderFilter& filter) {
  return orders_where(book, OrderMatch(filter));
}

std::vector<OrderRecord> get_symbol_order(const ledger::Ledger& books, const OrderFilter& filter) {
  std::lock_guard lk(books.data_lock);
  // The copies are built before the guard releases the lock, since the pointers are good only
  // under it.
  return copies(find_orders(books.OrderDict, filter));
}

IdOrders get_id_order(const ledger::Ledger& books, const std::string& InstrumentID,
                      const std::string& order_id, const std::string& OrderMemo) {
  std::lock_guard lk(books.data_lock);
  IdOrders out;
  if (const OrderRecord* hit = books.OrderDict.find(order_id)) {
    out.hit = *hit;
    return out;
  }
  // An id that was given but is not booked ends above with neither hit nor list; falling through
  // would return the whole book when the other two fields are empty.
  if (!order_id.empty()) return out;
  OrderFilter by_id_fields;
  by_id_fields.InstrumentID = InstrumentID;
  by_id_fields.OrderMemo = OrderMemo;
  out.list = copies(find_orders(books.OrderDict, by_id_fields));
  return out;
}

}  // namespace velmora::korvane::trader::orders
