// The rows of the table mirrors and book files, in the order the files show
// them. Each function takes what it needs from the book; the caller holds
// data_lock while it runs and may write the rows after letting it go. Rows of
// an indexed book are shares of its records (table_mirror.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::ledger {

// The entries of an indexed book in book order, keyed, as shares of its records: the whole book
// handed on without copying it.
template <class R>
using KeyedShares = std::vector<std::pair<std::string, std::shared_ptr<const R>>>;
template <class R, class... I>
KeyedShares<R> keyed_shares_of(const IndexedBook<R, I...>& book) {
  KeyedShares<R> out;
  out.reserve(book.size());
  for (std::size_t place = 0; place < book.size(); ++place)
    out.emplace_back(book.key_at(place), book.share_at(place));
  return out;
}

// The records of an indexed book in book order, as shares.
template <class R, class... I>
TableRows<R> shares_of(const IndexedBook<R, I...>& book) {
  TableRows<R> rows;
  rows.reserve(book.size());
  for (std::size_t place = 0; place < book.size(); ++place) rows.push_back(book.share_at(place));
  return rows;
}

// What a reader that rewrites a book file again and again keeps of its last rows: the rows, the
// take of the book's changes they rest on (changed_places.h) and the book's size then.
template <class R>
struct KeptRows {
  SharedRows<R> rows;
  std::uint64_t take = 0;
  std::size_t book_size = 0;
};

// The orders in book order, as shares: the kept rows with the orders changed since taken again,
// or every order when the kept rows do not rest on the book's last take.
SharedRows<OrderRecord> order_table(OrderBook& book, KeptRows<OrderRecord>& kept);

// The rows of the trade file (trade_file_rows below): while the book holds each fill once and
// the trades that came since the kept rows are all new and none earlier than their last, the
// kept rows with those added.
SharedRows<TradeRecord> trade_file_rows(TradeBook& book, KeptRows<TradeRecord>& kept);

// The trades by trade date and time (an empty time counts as 00:00:00); trades of the same
// second keep their order. Throws std::invalid_argument, naming the text, when a date or time
// does not read.
TableRows<TradeRecord> in_time_order(TableRows<TradeRecord> trades);

// One trade per InstrumentID, Direction and TradeID: of those that share all three, the latest
// in book order, at its own place. The same fill can reach the book under two keys (once from
// the query, once from the return); the file shows it once.
TableRows<TradeRecord> latest_per_trade(const TradeBook& book);

// The rows of the trade file: in_time_order(latest_per_trade(book)), taken in the order the
// book keeps while it holds each fill once and every time reads.
TableRows<TradeRecord> trade_file_rows(const TradeBook& book);

// Position details by OpenDate, TradeID and Direction, each read as a whole number once its
// blanks are removed, so that " 3" comes before "12"; one that does not read goes last.
TableRows<PositionDetailRecord> sorted_details(const DetailBook& book);

// Combination details by OpenDate, TradeID, ComTradeID and Direction, read the same way.
std::vector<CombineDetailRecord> sorted_combines(const CombineDetailBook& book);

// The orders and the trades in book order, as shares, and as copies.
TableRows<OrderRecord> order_table(const OrderBook& book);
TableRows<TradeRecord> trade_table(const TradeBook& book);
std::vector<OrderRecord> order_rows(const OrderBook& book);
std::vector<TradeRecord> trade_rows(const TradeBook& book);

}  // namespace velmora::korvane::trader::ledger
