// A book whose entries are also found by other keys that each record
// carries: an order by its exchange order id and by its instrument, a trade by
// the order it fills and by its instrument, a position detail by its
// instrument. The book keeps the entries in the order their keys were first
// stored (as OrderedMap does) and, for each other key, the places of its
// entries in that same order.
//
// Every change goes through the book's own mutators, which keep the indexes
// right; there is no writable reference into an entry. The records are held
// as shares, so that a table mirror or a file writer can hold the rows of a
// moment without copying them: the book copies a record someone else holds
// before it changes it. Each Index is a type
// with `key_type` and `static std::optional<key_type> of(const R&)`; an entry
// whose `of` gives none is not indexed by it. The first index is the book's
// plain one: keys_by(sk) and find_by(sk) search it; keys_by<I>(k) searches I.
// Every change also counts one more generation, so that a reader keeping
// figures derived from the entries (the quote thread's funds) can tell
// whether anyone changed them since.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/ordered_map.h"

namespace velmora::korvane::trader::ledger {

// An index that keeps counts of the entries rather than their places (a tally, such as
// order_tally.h) says so with `using is_tally = void;` and has link(place, r), unlink(place, r)
// and clear(); the book calls them as entries come, change and go.
template <class I>
concept Tally = requires { typename I::is_tally; };

// A place index: for each of its keys, the places of the entries under it, ascending.
template <class R, class I>
struct PlaceIndex {
  using Key = typename I::key_type;
  std::map<Key, std::vector<std::size_t>> places;

  void link(std::size_t place, const R& r) { link_key(place, I::of(r)); }
  void unlink(std::size_t place, const R& r) { unlink_key(place, I::of(r)); }
  void clear() { places.clear(); }

  void link_key(std::size_t place, const std::optional<Key>& k) {
    if (!k) return;
    std::vector<std::size_t>& v = places[*k];
    // New entries come last: their place goes at the end.
    if (v.empty() || v.back() < place) {
      v.push_back(place);
      return;
    }
    v.insert(std::lower_bound(v.begin(), v.end(), place), place);
  }
  void unlink_key(std::size_t place, const std::optional<Key>& k) {
    if (!k) return;
    auto it = places.find(*k);
    if (it == places.end()) return;
    std::vector<std::size_t>& v = it->second;
    auto at = std::lower_bound(v.begin(), v.end(), place);
    if (at != v.end() && *at == place) v.erase(at);
    if (v.empty()) places.erase(it);
  }
};

template <class R, class I>
using IndexSlot = std::conditional_t<Tally<I>, I, PlaceIndex<R, I>>;

template <class R, class... Indexes>
class IndexedBook {
  static_assert(sizeof...(Indexes) > 0, "a book with no index is an OrderedMap");
  using First = std::tuple_element_t<0, std::tuple<Indexes...>>;
  using Entries = OrderedMap<std::shared_ptr<R>>;

 public:
  using SecondKey = typename First::key_type;
  using value_type = typename OrderedMap<R>::value_type;

  // Walks the entries in book order as (key, record) pairs of references.
  class const_iterator {
   public:
    using Base = decltype(std::declval<const Entries&>().begin());
    using reference = std::pair<const std::string&, const R&>;
    explicit const_iterator(Base it) : it_(it) {}
    reference operator*() const { return {it_->first, *it_->second}; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    Base it_;
  };

  IndexedBook() = default;
  explicit IndexedBook(OrderedMap<R> entries) { assign(std::move(entries)); }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  bool contains(const std::string& k) const { return entries_.contains(k); }
  const R* find(const std::string& k) const {
    const std::shared_ptr<R>* r = entries_.find(k);
    return r ? r->get() : nullptr;
  }

  // Every entry in book order.
  const_iterator begin() const { return const_iterator(entries_.begin()); }
  const_iterator end() const { return const_iterator(entries_.end()); }
  // A copy of the book as a map.
  OrderedMap<R> copy() const {
    OrderedMap<R> out;
    for (const auto& [k, r] : entries_) out.set(k, *r);
    return out;
  }
  // The entry at a place in book order (0 .. size()-1), its key, and the record as a share: a
  // holder of a share sees the record as it was when shared, whatever the book does later (a
  // change to a shared record changes a copy of it).
  const R& at(std::size_t place) const { return *entries_.at(place).second; }
  // The place of the entry under k; npos when there is none.
  static constexpr std::size_t npos = Entries::npos;
  std::size_t place_of(const std::string& k) const { return entries_.position(k); }
  const std::string& key_at(std::size_t place) const { return entries_.at(place).first; }
  std::shared_ptr<const R> share_at(std::size_t place) const { return entries_.at(place).second; }
  std::shared_ptr<const R> share(const std::string& k) const {
    const std::shared_ptr<R>* r = entries_.find(k);
    return r ? *r : nullptr;
  }
  // Counts every change made through the mutators below.
  std::uint64_t generation() const { return generation_; }

  // The places, in book order, of the entries under key k of index I.
  template <class I = First>
  const std::vector<std::size_t>& places_by(const typename I::key_type& k) const {
    static const std::vector<std::size_t> none;
    const auto& index = std::get<PlaceIndex<R, I>>(indexes_).places;
    auto it = index.find(k);
    return it == index.end() ? none : it->second;
  }

  // The keys of the entries under key k of index I, in book order.
  template <class I = First>
  std::vector<std::string> keys_by(const typename I::key_type& k) const {
    std::vector<std::string> out;
    for (std::size_t p : places_by<I>(k)) out.push_back(key_at(p));
    return out;
  }

  // The entries under key k of index I, in book order.
  template <class I = First>
  std::vector<const R*> find_by(const typename I::key_type& k) const {
    std::vector<const R*> out;
    for (std::size_t p : places_by<I>(k)) out.push_back(&at(p));
    return out;
  }

  // Calls f(key) for every key of index I that some entry has, in key order.
  template <class I, class F>
  void each_key(F&& f) const {
    for (const auto& [k, places] : std::get<PlaceIndex<R, I>>(indexes_).places) f(k);
  }

  // A tally the book keeps.
  template <Tally T>
  const T& tally() const {
    return std::get<T>(indexes_);
  }
  template <Tally T>
  T& tally() {
    return std::get<T>(indexes_);
  }

  // Inserts at the end, or replaces the entry in place keeping its position.
  const R& set(const std::string& k, R r) {
    const std::size_t place = entries_.position(k);
    if (place != Entries::npos)
      return update_at(place, [&](R& stored) { stored = std::move(r); });
    ++generation_;
    if (undo_) undo_->emplace_back(k, nullptr);
    const R& stored = *entries_.set(k, std::make_shared<R>(std::move(r)));
    (std::get<IndexSlot<R, Indexes>>(indexes_).link(entries_.size() - 1, stored), ...);
    return stored;
  }

  // Changes the entry under k with change(R&); null when there is none.
  template <class F>
  const R* update(const std::string& k, F&& change) {
    const std::size_t place = entries_.position(k);
    if (place == Entries::npos) return nullptr;
    return &update_at(place, std::forward<F>(change));
  }

  // Changes the entry at a place in book order with change(R&).
  template <class F>
  const R& update_at(std::size_t place, F&& change) {
    ++generation_;
    if (undo_) undo_->emplace_back(entries_.at(place).first, entries_.at(place).second);
    R& r = writable(place);
    // A change that keeps an entry's keys keeps the place indexes as they are.
    auto before = std::make_tuple(leave<Indexes>(place, r)...);
    change(r);
    come_back(place, before, r, std::index_sequence_for<Indexes...>{});
    return r;
  }

  // Changes every entry with change(key, R&), in book order.
  template <class F>
  void update_each(F&& change) {
    refuse_while_kept();
    ++generation_;
    for (std::size_t place = 0; place < entries_.size(); ++place)
      change(static_cast<const std::string&>(entries_.at(place).first), writable(place));
    reindex();
  }

  bool erase(const std::string& k) {
    refuse_while_kept();
    if (!entries_.contains(k)) return false;
    ++generation_;
    // The places behind it move up by one.
    entries_.erase(k);
    reindex();
    return true;
  }

  void clear() {
    refuse_while_kept();
    ++generation_;
    entries_.clear();
    reindex();
  }

  // From keep_undo() on, the book keeps each entry as it was before set or update change it,
  // so that undo() puts the whole book back (a booking that fails halfway), and keep() lets the
  // changes stand. What is kept is a share of the earlier record: no record is copied that the
  // change would not copy anyway. A bulk change (update_each, erase, clear, assign) meanwhile
  // is refused.
  void keep_undo() { undo_.emplace(); }
  void keep() { undo_.reset(); }
  void undo() {
    if (!undo_) return;
    std::vector<std::pair<std::string, std::shared_ptr<R>>> kept = std::move(*undo_);
    undo_.reset();
    // Latest first: the first change of an entry is put back last.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
      if (!it->second) {
        entries_.erase(it->first);
      } else if (std::shared_ptr<R>* r = entries_.find(it->first)) {
        *r = std::move(it->second);
      }
    }
    ++generation_;
    reindex();
  }

  // Replaces the whole book.
  void assign(OrderedMap<R> entries) {
    refuse_while_kept();
    ++generation_;
    entries_.clear();
    for (auto& [k, r] : entries) entries_.set(k, std::make_shared<R>(std::move(r)));
    reindex();
  }

 private:
  void refuse_while_kept() const {
    if (undo_) throw std::logic_error("a bulk change of a book whose changes are kept for undo");
  }

  // The record at a place, to be changed: a record someone holds a share of is copied first.
  R& writable(std::size_t place) {
    std::shared_ptr<R>& r = entries_.at(place).second;
    if (r.use_count() > 1) {
      r = std::make_shared<R>(std::as_const(*r));
    } else {
      // The last other holder let its share go: what it read comes before this change.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *r;
  }

  // Before an entry changes: a place index remembers its key, a tally lets the entry go.
  template <class I>
  auto leave(std::size_t place, const R& r) {
    if constexpr (Tally<I>) {
      std::get<I>(indexes_).unlink(place, r);
      return 0;
    } else {
      return I::of(r);
    }
  }

  template <class Before, std::size_t... N>
  void come_back(std::size_t place, const Before& before, const R& r,
                 std::index_sequence<N...>) {
    (come_back_to<Indexes>(place, std::get<N>(before), r), ...);
  }

  template <class I, class Key>
  void come_back_to(std::size_t place, const Key& before, const R& r) {
    if constexpr (Tally<I>) {
      std::get<I>(indexes_).link(place, r);
    } else {
      auto after = I::of(r);
      if (after == before) return;
      auto& slot = std::get<PlaceIndex<R, I>>(indexes_);
      slot.unlink_key(place, before);
      slot.link_key(place, after);
    }
  }

  void reindex() {
    (std::get<IndexSlot<R, Indexes>>(indexes_).clear(), ...);
    for (std::size_t place = 0; place < entries_.size(); ++place)
      (std::get<IndexSlot<R, Indexes>>(indexes_).link(place, *entries_.at(place).second), ...);
  }

  Entries entries_;
  std::tuple<IndexSlot<R, Indexes>...> indexes_;
  std::uint64_t generation_ = 0;
  // While kept: each change's key and the entry before it (none for a new key), in order.
  std::optional<std::vector<std::pair<std::string, std::shared_ptr<R>>>> undo_;
};

}  // namespace velmora::korvane::trader::ledger
