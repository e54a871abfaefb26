/*
 * Links orders and trades through the pair of ExchangeID and OrderSysID, and works out an order's
 * fill price from its trades. A trade leads to its order and an order to its trades, which are as
 * a rule given out only when their volumes match what the order reports as traded. attach_trades
 * builds on that test to give an order record its list and then the price computed from it. The
 * get_ lookups lock and copy; the others read under the caller's lock.
 */
#include "korvane/rules/orders/trade_lookups.h"

#include <mutex>
#include <stdexcept>

#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::trader::orders {

namespace {

// A spread id names its two legs joined by "&".
bool is_spread_id(const std::string& id) { return id.find('&') != std::string::npos; }

}  // namespace

std::vector<std::string> order_legs(const std::string& InstrumentID) {
  if (!is_spread_id(InstrumentID)) return {InstrumentID};
  auto [one, two] = ledger::spread_legs(InstrumentID);
  return {one, two};
}

// For a spread, 2 lots of leg one at 100 and 2 lots of leg two at 90 give an amount of 200 - 180 =
// 20 and a price of 20 / 2 = 10. Only leg one counts lots, as counting both legs would halve the
// price.
double fill_price(const std::string& InstrumentID, const ledger::TradeList& trades) {
  double amount = 0.0;
  int lots = 0;
  if (!is_spread_id(InstrumentID)) {
    for (const TradeRecord& t : trades) {
      amount += t.Volume * t.Price;
      lots += t.Volume;
    }
  } else {
    auto [one, two] = ledger::spread_legs(InstrumentID);
    for (const TradeRecord& t : trades) {
      if (t.InstrumentID == one) {
        amount += t.Volume * t.Price;
        lots += t.Volume;
      } else if (t.InstrumentID == two) {
        amount -= t.Volume * t.Price;
      }
    }
  }
  // Leg two's trades alone leave lots at 0, so the result is 0.0 and not a division by zero.
  return lots != 0 ? amount / lots : 0.0;
}

namespace {

std::vector<TradeRecord> copies(const std::vector<const TradeRecord*>& found) {
  std::vector<TradeRecord> out;
  out.reserve(found.size());
  for (const TradeRecord* t : found) out.push_back(*t);
  return out;
}

// The trades of the order as it stands, once they are all booked.
std::vector<const TradeRecord*> complete_trades(const ledger::Ledger& books,
                                                const OrderRecord& order) {
  // An order the exchange has not numbered has no trades; its blank OrderSysID must not pair
  // it with anything.
  if (order.OrderSysID.empty()) return {};
  std::vector<const TradeRecord*> trades =
      books.TradeDict.find_by({order.ExchangeID, order.OrderSysID});
  long long volume = 0;
  for (const TradeRecord* t : trades) volume += t->Volume;
  // A spread order with 3 lots traded needs 6 lots of trades, 3 on each leg; a plain order needs
  // 3.
  const long long expected =
      accounting::is_spread(order.InstrumentID) ? 2LL * order.VolumeTraded : order.VolumeTraded;
  // A sum below or above the expected volume gives no trades at all, so a caller never works with
  // part of them.
  if (trades.empty() || volume != expected) return {};
  return trades;
}

}  // namespace

std::vector<const TradeRecord*> find_trades(const ledger::TradeBook& book,
                                            const std::string& InstrumentID) {
  std::vector<const TradeRecord*> out;
  for (const auto& [k, t] : book)
    if (InstrumentID.empty() || t.InstrumentID == InstrumentID) out.push_back(&t);
  return out;
}

std::vector<TradeRecord> get_symbol_trade(const ledger::Ledger& books,
                                          const std::string& InstrumentID) {
  std::lock_guard lk(books.data_lock);
  return copies(find_trades(books.TradeDict, InstrumentID));
}

const OrderRecord* order_of_trade(const ledger::Ledger& books, const std::string& trade_id) {
  const TradeRecord* t = books.TradeDict.find(trade_id);
  // Two lookups in a row: the trade by its own id, then the order by the exchange's number that
  // the trade carries. Either one missing gives null.
  return t ? books.order_by_sys_id(t->ExchangeID, t->OrderSysID) : nullptr;
}

std::optional<OrderRecord> get_order_of_trade(const ledger::Ledger& books,
                                              const std::string& trade_id) {
  std::lock_guard lk(books.data_lock);
  const OrderRecord* o = order_of_trade(books, trade_id);
  if (!o) return std::nullopt;
  // The record is copied into the optional while the lock is still held.
  return *o;
}

std::vector<const TradeRecord*> trades_of_order(const ledger::Ledger& books,
                                                const std::string& order_id) {
  const OrderRecord* order = books.OrderDict.find(order_id);
  return order ? complete_trades(books, *order) : std::vector<const TradeRecord*>{};
}

std::vector<TradeRecord> get_trade_of_order(const ledger::Ledger& books,
                                            const std::string& order_id) {
  std::lock_guard lk(books.data_lock);
  return copies(trades_of_order(books, order_id));
}

void attach_trades(const ledger::Ledger& books, OrderRecord& order, bool partial_spreads) {
  // With partial_spreads a spread skips the volume test and takes what is booked: one lot of leg
  // one at 100 gives a fill price of 100 until leg two arrives. A blank OrderSysID still goes to
  // complete_trades, which returns nothing for it.
  std::vector<const TradeRecord*> trades =
      partial_spreads && accounting::is_spread(order.InstrumentID) && !order.OrderSysID.empty()
          ? books.TradeDict.find_by({order.ExchangeID, order.OrderSysID})
          : complete_trades(books, order);
  if (trades.empty()) {
    if (!order.trades_list) order.trades_list.emplace();
    return;
  }
  // Shares of the book's records: the order holds no copy of its fills.
  ledger::TradeList list;
  const ledger::TradeBook& book = books.TradeDict;
  // The key is that of the search above, so these places hold the trades just found; the search
  // itself only decides whether there is anything to attach.
  for (std::size_t place : book.places_by({order.ExchangeID, order.OrderSysID}))
    list.push_back(book.share_at(place));
  // The local list is given up here, so the price below has to be read from the order's own list.
  order.trades_list = std::move(list);
  try {
    order.fill = ledger::TradePrice{fill_price(order.InstrumentID, *order.trades_list)};
  } catch (const std::runtime_error&) {
    // A spread id that names no two legs has no spread price: the trades are the order's all
    // the same.
  }
}

}  // namespace velmora::korvane::trader::orders
