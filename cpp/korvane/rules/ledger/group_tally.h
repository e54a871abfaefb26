// How many entries of a book hold each optional group of their record (an order's fill price, a
// backtest order's outcome), kept by the book as it changes (indexed_book.h). A table of the
// book shows a group's columns when some row holds it; the save takes them from here rather than
// from a walk over the day's rows, which on a live book never meets the backtest's group.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "core/record.h"

namespace velmora::korvane::trader::ledger {

template <class R>
class GroupTally {
 public:
  using is_tally = void;

  void link(std::size_t, const R& r) { count(r, 1); }
  void unlink(std::size_t, const R& r) { count(r, -1); }
  void clear() { held_.fill(0); }

  // A record that holds exactly the groups some entry holds, each as a fresh value: the shape
  // of the book's table (core/record_table.h).
  R shape() const {
    R s{};
    each_group([&](std::size_t g, auto member) {
      if (held_[g] > 0) (s.*member).emplace();
    });
    return s;
  }

 private:
  // f(place of the group in R's table, its member) for each optional group of R.
  template <class F>
  static void each_group(F&& f) {
    std::size_t at = 0;
    core::apply_table(
        [&](const auto&... entry) {
          (
              [&](const auto& e) {
                if constexpr (core::is_optional_group<std::decay_t<decltype(e)>>::value)
                  f(at, e.member);
                ++at;
              }(entry),
              ...);
        },
        R::fields);
  }

  void count(const R& r, long long by) {
    each_group([&](std::size_t g, auto member) {
      if (r.*member) held_[g] += by;
    });
  }

  std::array<long long, core::field_count<R>()> held_{};
};

}  // namespace velmora::korvane::trader::ledger
