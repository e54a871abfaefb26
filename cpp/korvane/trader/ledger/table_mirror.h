// The table mirror of a book: the rows of its last rebuild, from which the
// polars table and the CSV file are made. Until the start-up rebuilds it for
// the first time there is no table at all, not even its columns; a rebuild
// from an empty book leaves the table with its columns and no rows. Every way
// the loading replaces the rows (assign, clear, a new set of rows) counts as a
// rebuild.
//
// The rows are held as shares: a mirror rebuilt from an indexed book shares
// the book's records (the book copies a record before changing one that is
// shared), and a copy of the mirror, or a writer of its file, shares the rows
// of the rebuild it was taken from. Nothing changes a row once it is in a
// mirror.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::korvane::trader::ledger {

// Rows of a table, each a share of one record.
template <class R>
using TableRows = std::vector<std::shared_ptr<const R>>;

template <class R>
class TableMirror {
 public:
  using Rows = TableRows<R>;
  using value_type = R;

  // Walks the rows as records.
  class const_iterator {
   public:
    using Base = typename Rows::const_iterator;
    explicit const_iterator(Base it) : it_(it) {}
    const R& operator*() const { return **it_; }
    const R* operator->() const { return it_->get(); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    Base it_;
  };

  TableMirror() = default;

  TableMirror& operator=(std::vector<R> rows) {
    Rows shared;
    shared.reserve(rows.size());
    for (R& r : rows) shared.push_back(std::make_shared<const R>(std::move(r)));
    return *this = std::move(shared);
  }
  TableMirror& operator=(Rows rows) {
    return share(std::make_shared<const Rows>(std::move(rows)));
  }
  // Rows a writer of the file holds as well.
  TableMirror& share(std::shared_ptr<const Rows> rows) {
    rows_ = std::move(rows);
    values_.reset();
    built_ = true;
    return *this;
  }
  void assign(std::size_t n, const R& r) { *this = std::vector<R>(n, r); }
  void clear() { *this = Rows{}; }

  // The rows as shared with the mirror's copies.
  const std::shared_ptr<const Rows>& shared() const { return rows_; }
  // The rows as records of their own: made when first asked for after a rebuild, and kept until
  // the next (the caller holds data_lock, as for every read of the mirror).
  operator const std::vector<R>&() const {
    if (!values_) values_ = std::make_shared<const std::vector<R>>(rows());
    return *values_;
  }
  // A copy of the rows.
  std::vector<R> rows() const {
    std::vector<R> out;
    out.reserve(size());
    for (const R& r : *this) out.push_back(r);
    return out;
  }

  std::size_t size() const { return rows_ ? rows_->size() : 0; }
  bool empty() const { return size() == 0; }
  const R& operator[](std::size_t i) const { return *(*rows_)[i]; }
  const_iterator begin() const { return const_iterator(rows_ ? rows_->begin() : none().begin()); }
  const_iterator end() const { return const_iterator(rows_ ? rows_->end() : none().end()); }

  // Whether any rebuild has happened yet.
  bool built() const { return built_; }

 private:
  static const Rows& none() {
    static const Rows empty;
    return empty;
  }

  std::shared_ptr<const Rows> rows_;
  mutable std::shared_ptr<const std::vector<R>> values_;
  bool built_ = false;
};

}  // namespace velmora::korvane::trader::ledger
