// The close profits of the day's position details summed as the funds count them after each fill:
// every detail's CloseProfitByDate, in book order, of the details whose instrument counts them.
// A closed detail keeps its close profit, so the sum runs over every detail of the day; summed
// afresh at each fill, it cost more as the day grew. Kept by the detail book as it changes
// (indexed_book.h): each place's close profit and the running sum before each place, so that a
// sum adds up again only from the first place changed since the last sum (a fill changes the
// last few). These are the very additions of one pass in book order, in the same order, so the
// sum is the same to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::ledger {

class CloseProfitFold {
 public:
  using is_tally = void;

  // The sum, in book order, of the close profits of the details whose instrument `counts`
  // (asked once for each instrument the book holds). The caller holds data_lock, as for any read
  // of the book: the running sums this extends are the book's own.
  double sum(const std::function<bool(const std::string&)>& counts) const;

  void link(std::size_t place, const PositionDetailRecord& d);
  void unlink(std::size_t place, const PositionDetailRecord& d);
  void clear();

 private:
  struct Entry {
    double profit = 0.0;
    std::uint32_t instrument = 0;  // its number in names_
  };
  std::uint32_t number_of(const std::string& InstrumentID);
  void changed_at(std::size_t place);

  std::vector<Entry> entries_;  // by place
  std::map<std::string, std::uint32_t> numbers_;
  std::vector<std::string> names_;  // by number
  // What the last sum took: whether each instrument counted then, and before_[p] the sum of the
  // places before p, for every p up to summed_ (the places before summed_ are unchanged since).
  mutable std::vector<char> counted_;
  mutable std::vector<double> before_{0.0};
  mutable std::size_t summed_ = 0;
};

}  // namespace velmora::korvane::trader::ledger
