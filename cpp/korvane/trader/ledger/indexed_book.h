// A book whose entries are also found by a second key that each record
// carries: an order by its exchange order id, a trade by the order it fills, a
// position detail by its instrument. The book keeps the entries in the order
// their keys were first stored (as OrderedMap does) and, for each second key,
// the keys of its entries in that same order.
//
// Every change goes through the book's own mutators, which keep the second
// index right; there is no writable reference into an entry. Index is a type
// with `key_type` and `static std::optional<key_type> of(const R&)`; an entry
// whose `of` gives none is not indexed. Every change also counts one more
// generation, so that a reader keeping figures derived from the entries
// (the quote thread's funds) can tell whether anyone changed them since.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/trader/ledger/ordered_map.h"

namespace velmora::korvane::trader::ledger {

template <class R, class Index>
class IndexedBook {
 public:
  using SecondKey = typename Index::key_type;
  using value_type = typename OrderedMap<R>::value_type;

  IndexedBook() = default;
  explicit IndexedBook(OrderedMap<R> entries) { assign(std::move(entries)); }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  bool contains(const std::string& k) const { return entries_.contains(k); }
  const R* find(const std::string& k) const { return entries_.find(k); }

  // Every entry in book order; the book as a map, for copies.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const OrderedMap<R>& entries() const { return entries_; }
  // Counts every change made through the mutators below.
  std::uint64_t generation() const { return generation_; }

  // The keys of the entries under second key sk, in book order.
  const std::vector<std::string>& keys_by(const SecondKey& sk) const {
    static const std::vector<std::string> none;
    auto it = index_.find(sk);
    return it == index_.end() ? none : it->second;
  }

  // The entries under second key sk, in book order.
  std::vector<const R*> find_by(const SecondKey& sk) const {
    std::vector<const R*> out;
    for (const std::string& k : keys_by(sk)) out.push_back(entries_.find(k));
    return out;
  }

  // Inserts at the end, or replaces the entry in place keeping its position.
  const R& set(const std::string& k, R r) {
    ++generation_;
    if (const R* old = entries_.find(k)) unlink(k, *old);
    const R& stored = entries_.set(k, std::move(r));
    link(k, stored);
    return stored;
  }

  // Changes the entry under k with change(R&); null when there is none.
  template <class F>
  const R* update(const std::string& k, F&& change) {
    R* r = entries_.find(k);
    if (!r) return nullptr;
    ++generation_;
    // A change that keeps the second key keeps the index as it is.
    std::optional<SecondKey> before = Index::of(*r);
    change(*r);
    if (Index::of(*r) != before) {
      unlink_key(k, before);
      link(k, *r);
    }
    return r;
  }

  // Changes every entry with change(key, R&), in book order.
  template <class F>
  void update_each(F&& change) {
    ++generation_;
    for (auto& [k, r] : entries_) change(static_cast<const std::string&>(k), r);
    reindex();
  }

  bool erase(const std::string& k) {
    const R* r = entries_.find(k);
    if (!r) return false;
    ++generation_;
    unlink(k, *r);
    return entries_.erase(k);
  }

  void clear() {
    ++generation_;
    entries_.clear();
    index_.clear();
  }

  // Replaces the whole book.
  void assign(OrderedMap<R> entries) {
    ++generation_;
    entries_ = std::move(entries);
    reindex();
  }

 private:
  // Files k under its record's second key, at its place in book order.
  void link(const std::string& k, const R& r) {
    std::optional<SecondKey> sk = Index::of(r);
    if (!sk) return;
    std::vector<std::string>& keys = index_[*sk];
    const std::size_t at = entries_.position(k);
    auto it = std::lower_bound(
        keys.begin(), keys.end(), at,
        [&](const std::string& x, std::size_t p) { return entries_.position(x) < p; });
    keys.insert(it, k);
  }

  void unlink(const std::string& k, const R& r) { unlink_key(k, Index::of(r)); }

  void unlink_key(const std::string& k, const std::optional<SecondKey>& sk) {
    if (!sk) return;
    auto it = index_.find(*sk);
    if (it == index_.end()) return;
    std::erase(it->second, k);
    if (it->second.empty()) index_.erase(it);
  }

  void reindex() {
    index_.clear();
    for (const auto& [k, r] : entries_)
      if (std::optional<SecondKey> sk = Index::of(r)) index_[*sk].push_back(k);
  }

  OrderedMap<R> entries_;
  std::map<SecondKey, std::vector<std::string>> index_;
  std::uint64_t generation_ = 0;
};

}  // namespace velmora::korvane::trader::ledger
