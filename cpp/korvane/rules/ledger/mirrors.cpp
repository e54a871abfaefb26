/*
 * Turns the books into rows for tables and files, either afresh or by extending rows kept from the
 * previous call. Orders stay in book order, so a changed order replaces the row at its own place.
 * Trade file rows are in time order, where place and row number can differ, so kept rows are only
 * ever extended at the end and anything else rebuilds them. Both incremental functions update the
 * book's change tally and the caller's kept rows, so each KeptRows must stay with one book.
 */
#include "korvane/rules/ledger/mirrors.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/text.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/trade_keys.h"

namespace velmora::korvane::trader::ledger {

namespace {

// Computes each key once, sorts pairs of key and index, then moves the rows into that order. Only
// keys are compared, so the stable sort leaves rows with equal keys as they came. Rows are moved
// after every key has been made, so a key that throws leaves them untouched.
template <class Row, class Key>
void sort_rows(std::vector<Row>& rows, Key key) {
  std::vector<std::pair<decltype(key(*rows.front())), std::size_t>> keyed;
  keyed.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(key(*rows[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (const auto& [k, i] : keyed) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

template <class Book>
auto copies_of(const Book& book) {
  std::vector<typename Book::value_type::second_type> rows;
  rows.reserve(book.size());
  for (const auto& [k, r] : book) rows.push_back(r);
  return rows;
}

}  // namespace

TableRows<TradeRecord> in_time_order(TableRows<TradeRecord> trades) {
  if (!trades.empty()) sort_rows(trades, [](const TradeRecord& t) { return trade_stamp(t); });
  return trades;
}

// The first pass overwrites the place noted for a fill, so the last one wins; the second keeps a
// row only at that place. If places 0 and 2 hold the same fill and 1 another, the rows are places
// 1 and 2.
TableRows<TradeRecord> latest_per_trade(const TradeBook& book) {
  using Fill = std::tuple<std::string, char, std::string>;
  std::map<Fill, std::size_t> last;  // the place of the latest record of each fill
  std::size_t at = 0;
  for (const auto& [k, t] : book) last[{t.InstrumentID, t.Direction, t.TradeID}] = at++;
  TableRows<TradeRecord> rows;
  rows.reserve(last.size());
  for (std::size_t place = 0; place < book.size(); ++place) {
    const TradeRecord& t = book.at(place);
    if (last[{t.InstrumentID, t.Direction, t.TradeID}] == place) rows.push_back(book.share_at(place));
  }
  return rows;
}

TableRows<TradeRecord> trade_file_rows(const TradeBook& book) {
  const TradeFileTally& tally = book.tally<TradeFileTally>();
  // Without a simple tally, duplicates must be dropped before sorting, since the copy that is kept
  // decides the fill's time.
  if (!tally.simple()) return in_time_order(latest_per_trade(book));
  TableRows<TradeRecord> rows;
  rows.reserve(book.size());
  tally.each_in_time([&](std::size_t place) { rows.push_back(book.share_at(place)); });
  return rows;
}

TableRows<PositionDetailRecord> sorted_details(const DetailBook& book) {
  TableRows<PositionDetailRecord> rows = shares_of(book);
  if (rows.empty()) return rows;
  sort_rows(rows, [](const PositionDetailRecord& r) {
    return std::make_tuple(sort_number(r.OpenDate), sort_number(r.TradeID),
                           sort_number(core::char_text(r.Direction)));
  });
  return rows;
}

std::vector<CombineDetailRecord> sorted_combines(const CombineDetailBook& book) {
  TableRows<CombineDetailRecord> rows;
  rows.reserve(book.size());
  // This book stores plain records, so each is copied into a shared row; the sort then moves
  // pointers, and the records are copied out at the end.
  for (const auto& [k, r] : book) rows.push_back(std::make_shared<const CombineDetailRecord>(r));
  if (!rows.empty())
    sort_rows(rows, [](const CombineDetailRecord& r) {
      return std::make_tuple(sort_number(r.OpenDate), sort_number(r.TradeID),
                             sort_number(r.ComTradeID),
                             sort_number(core::char_text(r.Direction)));
    });
  std::vector<CombineDetailRecord> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(*r);
  return out;
}

TableRows<OrderRecord> order_table(const OrderBook& book) { return shares_of(book); }

SharedRows<OrderRecord> order_table(OrderBook& book, KeptRows<OrderRecord>& kept) {
  ChangedPlaces::Taken changed = book.tally<ChangedPlaces>().take(kept.take);
  // If building the rows throws, kept.take stays 0, as in a fresh KeptRows, instead of naming a
  // take whose changes never reached kept.rows.
  kept.take = 0;  // until these rows are made
  SharedRows<OrderRecord> rows;
  // A book smaller than before has lost entries, so the kept rows no longer match it place by
  // place.
  if (changed.all || book.size() < kept.book_size) {
    rows = SharedRows<OrderRecord>(shares_of(book));
  } else {
    std::vector<std::pair<std::size_t, SharedRows<OrderRecord>::Row>> changes;
    changes.reserve(changed.places.size());
    for (std::size_t place : changed.places)
      if (place < book.size()) changes.emplace_back(place, book.share_at(place));
    rows = kept.rows.with(book.size(), std::move(changes));
  }
  kept = {rows, changed.take, book.size()};
  return rows;
}

SharedRows<TradeRecord> trade_file_rows(TradeBook& book, KeptRows<TradeRecord>& kept) {
  ChangedPlaces::Taken changed = book.tally<ChangedPlaces>().take(kept.take);
  kept.take = 0;  // until these rows are made
  const TradeFileTally& tally = book.tally<TradeFileTally>();
  // Leaves kept.take at 0, because these rows are not stored in kept.
  if (!tally.simple()) return SharedRows<TradeRecord>(trade_file_rows(book));
  // Extending holds only while every changed place lies at or beyond the old book size; a change
  // to an older trade could alter a row already placed, or its position.
  bool added_only = !changed.all && book.size() >= kept.book_size;
  std::vector<std::pair<std::int64_t, std::size_t>> added;
  for (std::size_t i = 0; added_only && i < changed.places.size(); ++i) {
    const std::size_t place = changed.places[i];
    added_only = place >= kept.book_size && place < book.size();
    if (added_only) added.emplace_back(TradeFileTally::moment(book.at(place)), place);
  }
  // Pairs order by moment and then by place, so new trades of the same moment follow book order.
  std::sort(added.begin(), added.end());
  const std::size_t kept_rows = kept.rows.size();
  // An equal moment may still be appended, since the new trade has the higher place. With a last
  // kept moment of 100, additions at 100 and 103 become the next two rows, while one at 99 forces
  // a rebuild.
  if (added_only && !added.empty() && kept_rows > 0)
    added_only = added.front().first >= TradeFileTally::moment(*kept.rows[kept_rows - 1]);
  SharedRows<TradeRecord> rows;
  if (added_only) {
    std::vector<std::pair<std::size_t, SharedRows<TradeRecord>::Row>> changes;
    changes.reserve(added.size());
    for (std::size_t i = 0; i < added.size(); ++i)
      changes.emplace_back(kept_rows + i, book.share_at(added[i].second));
    rows = kept.rows.with(kept_rows + added.size(), std::move(changes));
  } else {
    rows = SharedRows<TradeRecord>(trade_file_rows(book));
  }
  kept = {rows, changed.take, book.size()};
  return rows;
}

TableRows<TradeRecord> trade_table(const TradeBook& book) { return shares_of(book); }

// Hands out whole records rather than shares, so the caller can change them without touching the
// book.
std::vector<OrderRecord> order_rows(const OrderBook& book) { return copies_of(book); }

std::vector<TradeRecord> trade_rows(const TradeBook& book) { return copies_of(book); }

}  // namespace velmora::korvane::trader::ledger
