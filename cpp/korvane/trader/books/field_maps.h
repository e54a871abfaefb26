// Typed book records to and from the session's maps of named scalars (the
// form the request engine builds records in), walking the field table.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "core/record.h"
#include "korvane/trader/session/field_map.h"

namespace velmora::korvane::trader::books {

namespace detail {

template <class T>
void read_scalar(const Scalar& v, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (auto s = std::get_if<std::string>(&v)) out = *s;
  } else if constexpr (std::is_same_v<T, char>) {
    if (auto s = std::get_if<std::string>(&v)) out = s->empty() ? '\0' : (*s)[0];
  } else if constexpr (std::is_same_v<T, bool>) {
    if (auto b = std::get_if<bool>(&v)) out = *b;
  } else {
    if (auto i = std::get_if<long long>(&v)) out = static_cast<T>(*i);
    if (auto d = std::get_if<double>(&v)) out = static_cast<T>(*d);
  }
}

template <class T>
Scalar scalar_of(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_same_v<T, char>) {
    return v ? std::string(1, v) : std::string();
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
    return v;
  } else {
    return static_cast<long long>(v);
  }
}

}  // namespace detail

// The record with every field the map names; a key the record does not have
// is left out, a field the map lacks keeps its default.
template <class R>
R record_from_map(const FieldMap& m) {
  R r{};
  core::for_each_field_mut(r, [&](const char* name, auto& value) -> bool {
    for (const auto& [k, v] : m.items) {
      if (k == name) {
        detail::read_scalar(v, value);
        return true;
      }
    }
    return false;
  });
  return r;
}

// The map of the record's fields in table order.
template <class R>
FieldMap field_map_of(const R& r) {
  FieldMap m;
  core::for_each_field(r, [&](const char* name, const auto& v) {
    m.items.emplace_back(name, detail::scalar_of(v));
  });
  return m;
}

// True when the record shows the key (a field of a group that is present).
template <class R>
bool has_key(const R& r, std::string_view key) {
  bool found = false;
  core::for_each_field(r, [&](const char* name, const auto&) { found = found || key == name; });
  return found;
}

}  // namespace velmora::korvane::trader::books
