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
// mirror. The rows are kept in blocks that rows made from other rows share
// where they hold the same records, so that the rows of a long day are made
// from the last ones by copying only the blocks that changed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::korvane::trader::ledger {

// Rows of a table, each a share of one record.
template <class R>
using TableRows = std::vector<std::shared_ptr<const R>>;

// Rows in blocks of kBlock, the blocks shared between the rows made one from another.
template <class R>
class SharedRows {
 public:
  using Row = std::shared_ptr<const R>;
  static constexpr std::size_t kBlock = 128;

  SharedRows() = default;
  explicit SharedRows(TableRows<R> rows) : size_(rows.size()) {
    for (std::size_t at = 0; at < rows.size(); at += kBlock) {
      auto block = std::make_shared<Block>();
      const std::size_t end = std::min(rows.size(), at + kBlock);
      block->reserve(end - at);
      for (std::size_t i = at; i < end; ++i) block->push_back(std::move(rows[i]));
      blocks_.push_back(std::move(block));
    }
  }

  std::size_t size() const { return size_; }
  const Row& operator[](std::size_t i) const { return (*blocks_[i / kBlock])[i % kBlock]; }
  // Whether the rows i of this and of other sit in one shared block: then they are the same
  // row, and so are the others of that block.
  bool same_block(const SharedRows& other, std::size_t i) const {
    const std::size_t b = i / kBlock;
    return b < blocks_.size() && b < other.blocks_.size() && blocks_[b] == other.blocks_[b];
  }

  // These rows cut or grown to `size` rows (a new row is null until set), with the rows at the
  // given places set: the blocks none of them touches stay shared. changes: (place, row), each
  // place below `size`.
  SharedRows with(std::size_t size, std::vector<std::pair<std::size_t, Row>> changes) const {
    SharedRows out;
    out.size_ = size;
    const std::size_t blocks = (size + kBlock - 1) / kBlock;
    out.blocks_.assign(blocks_.begin(), blocks_.begin() + std::min(blocks, blocks_.size()));
    out.blocks_.resize(blocks);
    std::vector<bool> own(blocks, false);  // copied in this call
    auto writable = [&](std::size_t b) -> Block& {
      if (!own[b]) {
        auto copy = out.blocks_[b] ? std::make_shared<Block>(*out.blocks_[b])
                                   : std::make_shared<Block>();
        copy->resize(std::min(kBlock, size - b * kBlock));
        out.blocks_[b] = std::move(copy);
        own[b] = true;
      }
      // A block this call made: nobody else holds it yet.
      return const_cast<Block&>(*out.blocks_[b]);
    };
    // The blocks whose length changes: the last one kept, when the size cuts or grows it, and
    // the new ones.
    const std::size_t kept = std::min(blocks, blocks_.size());
    for (std::size_t b = kept > 0 ? kept - 1 : 0; b < blocks; ++b)
      if (!out.blocks_[b] || out.blocks_[b]->size() != std::min(kBlock, size - b * kBlock))
        writable(b);
    for (auto& [place, row] : changes) writable(place / kBlock)[place % kBlock] = std::move(row);
    return out;
  }

  // Walks the rows.
  class const_iterator {
   public:
    const_iterator(const SharedRows* rows, std::size_t i) : rows_(rows), i_(i) {}
    const Row& operator*() const { return (*rows_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const SharedRows* rows_;
    std::size_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  using Block = std::vector<Row>;
  std::vector<std::shared_ptr<const Block>> blocks_;
  std::size_t size_ = 0;
};

template <class R>
class TableMirror {
 public:
  using Rows = SharedRows<R>;
  using value_type = R;

  // Walks the rows as records.
  class const_iterator {
   public:
    using Base = typename Rows::const_iterator;
    explicit const_iterator(Base it) : it_(it) {}
    const R& operator*() const { return **it_; }
    const R* operator->() const { return (*it_).get(); }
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
    TableRows<R> shared;
    shared.reserve(rows.size());
    for (R& r : rows) shared.push_back(std::make_shared<const R>(std::move(r)));
    return *this = std::move(shared);
  }
  TableMirror& operator=(TableRows<R> rows) { return *this = Rows(std::move(rows)); }
  TableMirror& operator=(Rows rows) {
    rows_ = std::make_shared<const Rows>(std::move(rows));
    values_.reset();
    built_ = true;
    return *this;
  }
  void assign(std::size_t n, const R& r) { *this = std::vector<R>(n, r); }
  void clear() { *this = Rows{}; }

  // The rows as shared with the mirror's copies.
  const Rows& shared() const { return rows_ ? *rows_ : none(); }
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

  std::size_t size() const { return shared().size(); }
  bool empty() const { return size() == 0; }
  const R& operator[](std::size_t i) const { return *shared()[i]; }
  const_iterator begin() const { return const_iterator(shared().begin()); }
  const_iterator end() const { return const_iterator(shared().end()); }

  // Whether any rebuild has happened yet.
  bool built() const { return built_; }
  // Whether other is a copy of this mirror taken since its last rebuild.
  bool same_rebuild(const TableMirror& other) const {
    return rows_ == other.rows_ && built_ == other.built_;
  }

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
