// Reading the keys of a request dict into the fields of a CTP request record. The caller's values
// arrive as named values (none, a truth value, an integer, a float or text); a record field takes
// one type, and a value of another type is refused with an error that names the key, before
// anything is sent.
#pragma once

#include <string>
#include <string_view>

#include "core/named_values.h"
#include "core/value.h"

namespace velmora::korvane::trader::requests {

using core::is_none;
using core::truthy;

// The value under key, or nullptr.
inline const core::Value* find(const core::NamedValues& m, std::string_view key) {
  return m.find(key);
}
// Sets key: a key already present keeps its place and takes the new value.
inline void set(core::NamedValues& m, std::string_view key, core::Value v) {
  m.set(key, std::move(v));
}
// Removes key when present.
inline void erase(core::NamedValues& m, std::string_view key) { m.erase(key); }

// The value under key; raises KeyError naming the key when it is absent.
const core::Value& required(const core::NamedValues& m, const char* key);

// The value as the record field wants it; raises ValueError naming the key otherwise.
// Text (an instrument id with a NUL refused, core/py_text.h), or an integer in decimal.
std::string as_text(const core::Value& v, const char* key);
int as_int(const core::Value& v, const char* key);           // an integer (not a truth value)
double as_double(const core::Value& v, const char* key);     // an integer or a float
char as_code(const core::Value& v, const char* key);         // one-character text

}  // namespace velmora::korvane::trader::requests
