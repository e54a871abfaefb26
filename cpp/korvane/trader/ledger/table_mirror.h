// The table mirror of a book: the rows of its last rebuild, from which the
// polars table and the CSV file are made. Until the start-up rebuilds it for
// the first time there is no table at all, not even its columns; a rebuild
// from an empty book leaves the table with its columns and no rows. Every way
// the loading replaces the rows (assign, clear, push_back) counts as a rebuild.
#pragma once

#include <utility>
#include <vector>

namespace velmora::korvane::trader::ledger {

template <class R>
class TableMirror : public std::vector<R> {
 public:
  TableMirror() = default;

  TableMirror& operator=(std::vector<R> rows) {
    rows_() = std::move(rows);
    built_ = true;
    return *this;
  }
  template <class... A>
  void assign(A&&... a) {
    rows_().assign(std::forward<A>(a)...);
    built_ = true;
  }
  void clear() {
    rows_().clear();
    built_ = true;
  }
  void push_back(R r) {
    rows_().push_back(std::move(r));
    built_ = true;
  }

  // Whether any rebuild has happened yet.
  bool built() const { return built_; }

 private:
  std::vector<R>& rows_() { return *this; }
  bool built_ = false;
};

}  // namespace velmora::korvane::trader::ledger
