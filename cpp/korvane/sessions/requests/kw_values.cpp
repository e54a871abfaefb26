/*
 * Converts a request's values by testing which alternative the variant holds. A value that fits
 * none reaches bad_value, which always throws, so the converters need no return after it.
 */
#include "korvane/sessions/requests/kw_values.h"

#include <nanobind/nanobind.h>

#include <limits>

#include "core/py_text.h"
#include "core/repr.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;
using core::Value;

namespace {

[[noreturn]] void bad_value(const char* key, const char* wanted, const Value& v) {
  throw nb::value_error(
      (std::string(key) + ": " + wanted + " expected, got " + core::repr_value(v)).c_str());
}

}  // namespace

const Value& required(const core::NamedValues& m, const char* key) {
  if (const Value* v = m.find(key)) return *v;
  throw nb::key_error(key);
}

std::string as_text(const Value& v, const char* key) {
  if (auto* s = std::get_if<std::string>(&v)) {
    core::check_instrument_id(*s, key);
    return *s;
  }
  if (auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
  bad_value(key, "text", v);
}

int as_int(const Value& v, const char* key) {
  if (auto* i = std::get_if<long long>(&v)) {
    // Checked before the cast: 2147483648 does not fit a 32-bit int and is refused instead of
    // being narrowed to a different number.
    if (*i >= std::numeric_limits<int>::min() && *i <= std::numeric_limits<int>::max())
      return static_cast<int>(*i);
  }
  bad_value(key, "an integer", v);
}

double as_double(const Value& v, const char* key) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  // Integers beyond 2^53 in magnitude may be rounded here.
  if (auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
  bad_value(key, "a number", v);
}

char as_code(const Value& v, const char* key) {
  // The size is in bytes, so empty text, "12" and a single non-ASCII character in UTF-8 are
  // refused, as is the integer 0.
  if (auto* s = std::get_if<std::string>(&v); s && s->size() == 1) return (*s)[0];
  bad_value(key, "a one-character code", v);
}

}  // namespace velmora::korvane::trader::requests
