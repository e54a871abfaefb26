// What the trade file needs to know of the trade book to be written as the book stands: whether
// any fill is in the book twice (under two keys) and whether the book is already in the order of
// the trades' dates and times, every one of which reads. Kept by the trade book as it changes
// (indexed_book.h), so that the usual book, one record per fill in the order they came, is
// written without sorting it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "korvane/trader/ledger/records.h"

namespace velmora::korvane::trader::ledger {

class TradeFileTally {
 public:
  using is_tally = void;

  // True when the book is its own trade file: one record per fill, in time order, every time
  // read.
  bool as_booked() const { return repeated_ == 0 && unreadable_ == 0 && inversions_ == 0; }

  void link(std::size_t place, const TradeRecord& t);
  void unlink(std::size_t place, const TradeRecord& t);
  void clear();

 private:
  // A trade's moment as one number that orders as the moment does; kUnread when it does not
  // read, kNone for a place whose trade is being changed.
  static constexpr std::int64_t kUnread = INT64_MIN;
  static constexpr std::int64_t kNone = INT64_MIN + 1;
  static std::int64_t moment(const TradeRecord& t);
  // The fill of a trade (InstrumentID, Direction, TradeID), hashed: two fills that share a hash
  // only cost the writer a sort.
  static std::uint64_t fill(const TradeRecord& t);
  // 1 when the trades at places a and a + 1 are out of time order.
  int inverted(std::size_t a) const;

  std::unordered_map<std::uint64_t, int> fills_;
  std::vector<std::int64_t> moments_;  // by place
  int repeated_ = 0;
  int unreadable_ = 0;
  int inversions_ = 0;
};

}  // namespace velmora::korvane::trader::ledger
