/*
 * Looks up and edits keys in an ordered list of key and value pairs, and converts the scalar found
 * there to the C++ type a record field takes. Lookups scan the list from the front and compare
 * names exactly. A converter hands back the value or ends in one shared error path, which raises
 * ValueError with the key, the wanted kind and the value's repr.
 */
#include "korvane/trader/requests/kw_values.h"

#include <nanobind/nanobind.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "core/repr.h"
#include "core/text.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

namespace {

// Must never return: the converters end on this call with no return of their own. Text "5" given
// to as_int under Volume reads "Volume: an integer expected, got '5'".
[[noreturn]] void bad_value(const char* key, const char* wanted, const Scalar& v) {
  throw nb::value_error((std::string(key) + ": " + wanted + " expected, got " + repr(v)).c_str());
}

}  // namespace

// The pointer leads into the map's own storage, so don't keep it across a set or erase.
const Scalar* find(const FieldMap& m, std::string_view key) {
  for (const auto& [k, v] : m.items)
    if (k == key) return &v;
  return nullptr;
}

void set(FieldMap& m, const std::string& key, Scalar v) {
  for (auto& [k, old] : m.items) {
    if (k == key) {
      old = std::move(v);
      return;
    }
  }
  m.items.emplace_back(key, std::move(v));
}

void erase(FieldMap& m, std::string_view key) {
  std::erase_if(m.items, [&](const auto& kv) { return kv.first == key; });
}

const Scalar& required(const FieldMap& m, const char* key) {
  if (const Scalar* v = find(m, key)) return *v;
  throw nb::key_error(key);
}

bool truthy(const Scalar& v) {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return !x.empty();
        } else {
          // NaN compares unequal to 0 and so counts as true, as in Python.
          return x != 0;
        }
      },
      v);
}

bool is_none(const Scalar& v) { return std::holds_alternative<std::monostate>(v); }

std::string as_text(const Scalar& v, const char* key) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
  bad_value(key, "text", v);
}

int as_int(const Scalar& v, const char* key) {
  if (auto* i = std::get_if<long long>(&v)) {
    // Checked before narrowing: with a 32-bit int, 2147483648 is refused instead of wrapping to a
    // negative number.
    if (*i >= std::numeric_limits<int>::min() && *i <= std::numeric_limits<int>::max())
      return static_cast<int>(*i);
  }
  bad_value(key, "an integer", v);
}

double as_double(const Scalar& v, const char* key) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
  bad_value(key, "a number", v);
}

char as_code(const Scalar& v, const char* key) {
  // size() counts bytes, so a single character that takes several bytes in UTF-8 is refused too.
  if (auto* s = std::get_if<std::string>(&v); s && s->size() == 1) return (*s)[0];
  bad_value(key, "a one-character code", v);
}

std::string repr(const Scalar& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) {
          return core::repr_none();
        } else {
          return core::repr_value(x);
        }
      },
      v);
}

}  // namespace velmora::korvane::trader::requests
