/*
 * Copies ledger books into plain row vectors, so the rows stay valid when the book changes later.
 * Orders and trades keep book order, while details are sorted by keys computed from their fields.
 */
#include "korvane/trader/ledger/mirrors.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "core/text.h"
#include "korvane/trader/ledger/keys.h"
#include "korvane/trader/ledger/trade_keys.h"

namespace velmora::korvane::trader::ledger {

namespace {

// Each key is computed once and sorted with its row's index, so whole records move only once, at
// the end. Rows with equal keys keep their earlier order, as the sort is stable and compares keys
// alone.
template <class R, class Key>
void sort_rows(std::vector<R>& rows, Key key) {
  std::vector<std::pair<decltype(key(rows.front())), std::size_t>> keyed;
  keyed.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(key(rows[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<R> sorted;
  sorted.reserve(rows.size());
  for (const auto& [k, i] : keyed) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

template <class Book>
auto rows_of(const Book& book) {
  std::vector<typename Book::value_type::second_type> rows;
  rows.reserve(book.size());
  for (const auto& [k, r] : book) rows.push_back(r);
  return rows;
}

}  // namespace

std::vector<TradeRecord> in_time_order(std::vector<TradeRecord> trades) {
  sort_rows(trades, [](const TradeRecord& t) { return trade_stamp(t); });
  return trades;
}

// The first pass leaves each fill's last place in the map; the second keeps only the record at
// that place. For records A, B and a second A at places 0, 1, 2, the map holds A=2 and B=1, giving
// B, then the later A.
std::vector<TradeRecord> latest_per_trade(const TradeBook& book) {
  using Fill = std::tuple<std::string, char, std::string>;
  std::map<Fill, std::size_t> last;  // the place of the latest record of each fill
  std::size_t at = 0;
  for (const auto& [k, t] : book) last[{t.InstrumentID, t.Direction, t.TradeID}] = at++;
  std::vector<TradeRecord> rows;
  rows.reserve(last.size());
  // Counting restarts and must advance for every record, kept or not, to match the places of the
  // first pass.
  at = 0;
  for (const auto& [k, t] : book)
    if (last[{t.InstrumentID, t.Direction, t.TradeID}] == at++) rows.push_back(t);
  return rows;
}

std::vector<PositionDetailRecord> sorted_details(const DetailBook& book) {
  std::vector<PositionDetailRecord> rows = rows_of(book);
  sort_rows(rows, [](const PositionDetailRecord& r) {
    return std::make_tuple(sort_number(r.OpenDate), sort_number(r.TradeID),
                           sort_number(core::char_text(r.Direction)));
  });
  return rows;
}

std::vector<CombineDetailRecord> sorted_combines(const CombineDetailBook& book) {
  std::vector<CombineDetailRecord> rows = rows_of(book);
  // ComTradeID comes before Direction, so rows sharing an open date and trade number stay grouped
  // by combination.
  sort_rows(rows, [](const CombineDetailRecord& r) {
    return std::make_tuple(sort_number(r.OpenDate), sort_number(r.TradeID),
                           sort_number(r.ComTradeID), sort_number(core::char_text(r.Direction)));
  });
  return rows;
}

std::vector<OrderRecord> order_rows(const OrderBook& book) { return rows_of(book); }

std::vector<TradeRecord> trade_rows(const TradeBook& book) { return rows_of(book); }

}  // namespace velmora::korvane::trader::ledger
