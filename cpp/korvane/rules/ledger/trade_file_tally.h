// What the trade file needs to know of the trade book to be written without a sort: whether any
// fill is in the book twice (under two keys), whether every trade's date and time reads, and
// the trades in the order of their dates and times. Kept by the trade book as it changes
// (indexed_book.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::ledger {

class TradeFileTally {
 public:
  using is_tally = void;

  // True when every fill is in the book once and every trade's time reads: the file is then
  // the book's records in time order (each_in_time).
  bool simple() const { return repeated_ == 0 && unreadable_ == 0; }
  // Calls f(place) for every trade whose time reads, by date and time, those of the same second
  // in book order.
  template <class F>
  void each_in_time(F&& f) const {
    for (const auto& [moment, place] : in_time_) f(place);
  }

  void link(std::size_t place, const TradeRecord& t);
  void unlink(std::size_t place, const TradeRecord& t);
  void clear();

  // A trade's moment as one number that orders as the moment does; kUnread when it does not
  // read.
  static constexpr std::int64_t kUnread = INT64_MIN;
  static std::int64_t moment(const TradeRecord& t);

 private:
  // The fill of a trade (InstrumentID, Direction, TradeID), hashed: two fills that share a hash
  // only cost the writer a sort.
  static std::uint64_t fill(const TradeRecord& t);

  std::unordered_map<std::uint64_t, int> fills_;
  std::set<std::pair<std::int64_t, std::size_t>> in_time_;
  int repeated_ = 0;
  int unreadable_ = 0;
};

}  // namespace velmora::korvane::trader::ledger
