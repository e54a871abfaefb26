// The places of a book's entries changed or added since a reader last took them: a reader that
// keeps its own copy of the book's rows (the save thread, for the book files) takes only those,
// rather than every entry of the day. Kept by the book as it changes (indexed_book.h); a book
// replaced or emptied, or changes nobody takes for long, count as every entry changed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::korvane::trader::ledger {

class ChangedPlaces {
 public:
  using is_tally = void;

  struct Taken {
    bool all = true;                  // every entry counts as changed
    std::vector<std::size_t> places;  // else these, ascending, each once
    std::uint64_t take = 0;           // this take's number
  };

  // The changes since the last take, which the reader numbered `last` (0: none yet): a reader
  // whose last take is not the latest (another reader took since) gets every entry.
  Taken take(std::uint64_t last) {
    Taken t;
    t.all = all_ || last == 0 || last != takes_;
    if (!t.all) {
      std::sort(places_.begin(), places_.end());
      places_.erase(std::unique(places_.begin(), places_.end()), places_.end());
      t.places = std::move(places_);
    }
    places_.clear();
    all_ = false;
    t.take = ++takes_;
    return t;
  }

  template <class R>
  void link(std::size_t place, const R&) {
    if (all_) return;
    places_.push_back(place);
    // Nobody takes them: the list must not outgrow the book.
    if (place >= most_) most_ = place + 1;
    if (places_.size() > 2 * most_ + 1024) note_all();
  }
  template <class R>
  void unlink(std::size_t, const R&) {}
  void clear() { note_all(); }

 private:
  void note_all() {
    all_ = true;
    places_.clear();
  }

  bool all_ = true;
  std::vector<std::size_t> places_;
  std::size_t most_ = 0;
  std::uint64_t takes_ = 0;
};

}  // namespace velmora::korvane::trader::ledger
