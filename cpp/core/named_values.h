// An insertion-ordered map from text to a named value (core/value.h): the
// parameters of a request, the context of a callback. Its dict, repr and JSON
// forms list the keys in the order they were first set; a key set again keeps
// its place and takes the new value, as a Python dict does. No GIL needed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.h"

namespace velmora::core {

struct NamedValues {
  using key_type = std::string;
  using mapped_type = Value;
  using value_type = std::pair<std::string, Value>;

  std::vector<value_type> items;

  NamedValues() = default;
  NamedValues(std::initializer_list<value_type> init) : items(init) {}

  bool empty() const { return items.empty(); }
  std::size_t size() const { return items.size(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }

  // The value under key, or nullptr.
  const Value* find(std::string_view key) const {
    for (const auto& [k, v] : items)
      if (k == key) return &v;
    return nullptr;
  }
  Value* find(std::string_view key) {
    return const_cast<Value*>(static_cast<const NamedValues&>(*this).find(key));
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // The text under key, or nullptr when the key is absent or holds no text.
  const std::string* text(std::string_view key) const {
    const Value* v = find(key);
    return v ? std::get_if<std::string>(v) : nullptr;
  }

  // Sets key: a key already present keeps its place and takes the new value.
  void set(std::string_view key, Value v) {
    if (Value* old = find(key)) {
      *old = std::move(v);
      return;
    }
    items.emplace_back(std::string(key), std::move(v));
  }

  // Removes key; false when it was absent.
  bool erase(std::string_view key) {
    return std::erase_if(items, [&](const value_type& kv) { return kv.first == key; }) != 0;
  }

  friend bool operator==(const NamedValues&, const NamedValues&) = default;
};

// A value of a caller's request that is no named value (a list, an object of the caller's, text
// UTF-8 cannot hold): the request holds its text form, and an operation that needs text refuses
// it. What else the operation may need of the value is kept beside its key.
struct UnfitValue {
  std::string key;
  bool is_true = true;    // its truth value: an empty list is false
  bool bad_text = false;  // text with a lone surrogate, held with it escaped ("\\ud800")
};
using UnfitValues = std::vector<UnfitValue>;

// The entry of key, or nullptr.
inline const UnfitValue* find_unfit(const UnfitValues& unfit, std::string_view key) {
  for (const UnfitValue& u : unfit)
    if (u.key == key) return &u;
  return nullptr;
}

}  // namespace velmora::core
