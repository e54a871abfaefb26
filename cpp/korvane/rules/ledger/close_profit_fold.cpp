#include "korvane/rules/ledger/close_profit_fold.h"

#include <algorithm>

namespace velmora::korvane::trader::ledger {

double CloseProfitFold::sum(const std::function<bool(const std::string&)>& counts) const {
  // An instrument that counts otherwise than at the last sum (its record came or went) changes
  // the sum from its first detail on: add up again from the start. An instrument new since then
  // has only places linked since, and those are not summed yet.
  for (std::size_t n = 0; n < names_.size(); ++n) {
    const char now = counts(names_[n]) ? 1 : 0;
    if (n == counted_.size()) {
      counted_.push_back(now);
    } else if (counted_[n] != now) {
      counted_[n] = now;
      summed_ = 0;
    }
  }
  before_.resize(summed_ + 1);
  double total = before_.back();
  for (std::size_t place = summed_; place < entries_.size(); ++place) {
    const Entry& e = entries_[place];
    if (counted_[e.instrument]) total += e.profit;
    before_.push_back(total);
  }
  summed_ = entries_.size();
  return total;
}

void CloseProfitFold::link(std::size_t place, const PositionDetailRecord& d) {
  const Entry e{d.CloseProfitByDate, number_of(d.InstrumentID)};
  if (place >= entries_.size()) entries_.resize(place + 1);
  entries_[place] = e;
  changed_at(place);
}

void CloseProfitFold::unlink(std::size_t place, const PositionDetailRecord&) {
  changed_at(place);
}

void CloseProfitFold::clear() {
  entries_.clear();
  numbers_.clear();
  names_.clear();
  counted_.clear();
  before_.assign(1, 0.0);
  summed_ = 0;
}

std::uint32_t CloseProfitFold::number_of(const std::string& InstrumentID) {
  auto [it, added] = numbers_.try_emplace(InstrumentID, static_cast<std::uint32_t>(names_.size()));
  if (added) names_.push_back(InstrumentID);
  return it->second;
}

void CloseProfitFold::changed_at(std::size_t place) { summed_ = std::min(summed_, place); }

}  // namespace velmora::korvane::trader::ledger
