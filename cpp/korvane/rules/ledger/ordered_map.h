// A map that keeps its keys in insertion order, as the books do: the snapshot
// and every copy handed to Python list entries in the order they arrived.
//
// The entries sit in a deque, which never moves one while others come, so the
// index finds them by views of their own keys rather than by a second copy of
// each key.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velmora::korvane::trader::ledger {

template <class V>
class OrderedMap {
 public:
  using K = std::string;
  using value_type = std::pair<K, V>;

  OrderedMap() = default;
  OrderedMap(const OrderedMap& other) : items_(other.items_) { reindex(); }
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      items_ = other.items_;
      reindex();
    }
    return *this;
  }
  // A move hands the entries over where they are: the views stay good.
  OrderedMap(OrderedMap&& other) noexcept
      : items_(std::move(other.items_)), index_(std::move(other.index_)) {
    other.clear();
  }
  OrderedMap& operator=(OrderedMap&& other) noexcept {
    if (this != &other) {
      items_ = std::move(other.items_);
      index_ = std::move(other.index_);
      other.clear();
    }
    return *this;
  }

  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  bool contains(const K& k) const { return index_.count(k) != 0; }

  V* find(const K& k) {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  const V* find(const K& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }

  // Inserts at the end, or replaces the value in place keeping its position.
  V& set(const K& k, V v) {
    auto it = index_.find(k);
    if (it != index_.end()) return items_[it->second].second = std::move(v);
    items_.emplace_back(k, std::move(v));
    index_.emplace(std::string_view(items_.back().first), items_.size() - 1);
    return items_.back().second;
  }

  // The place of k in key order, or npos when absent.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t position(const K& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? npos : it->second;
  }

  // The entry at a place in key order (0 .. size()-1). The key must stay as it is.
  const value_type& at(std::size_t place) const { return items_[place]; }
  value_type& at(std::size_t place) { return items_[place]; }

  V& operator[](const K& k) {
    if (V* v = find(k)) return *v;
    return set(k, V{});
  }

  bool erase(const K& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
    return true;
  }

  void clear() {
    items_.clear();
    index_.clear();
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }

 private:
  void reindex() {
    index_.clear();
    index_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
      index_.emplace(std::string_view(items_[i].first), i);
  }

  std::deque<value_type> items_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace velmora::korvane::trader::ledger
