// Conversions of typed records (core/record.h) to and from their Python forms.
// All of them walk the field table; key order is the table's order.
// Every function here expects the GIL to be held. The text forms (repr, JSON)
// need no Python and live in core/repr.h.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <vector>

#include "core/export.h"
#include "core/record.h"
#include "core/repr.h"

namespace velmora::core {

namespace nb = nanobind;

// Scalar conversions, one rule for every record.
VELMORA_API nb::object to_python(const std::string& v);
VELMORA_API nb::object to_python(char v);  // a one-character str; "" for an unset code ('\0')
VELMORA_API nb::object to_python(int v);
VELMORA_API nb::object to_python(long long v);
VELMORA_API nb::object to_python(double v);
VELMORA_API nb::object to_python(bool v);

// Reads a Python value into a field. Accepted forms:
//   text       str
//   char       str of one ASCII character, "" (unset code '\0'), or an int 0..9
//              (a code read as a number, OptionsType 1 -> '1')
//   int/long   int, or a float with an integral value (3.0); not bool
//   double     float or int; not bool
//   bool       bool only
// Anything else raises TypeError (wrong type) or ValueError (right type, value
// does not fit), the message naming the field.
VELMORA_API void from_python(nb::handle h, std::string& out, const char* name);
VELMORA_API void from_python(nb::handle h, char& out, const char* name);
VELMORA_API void from_python(nb::handle h, int& out, const char* name);
VELMORA_API void from_python(nb::handle h, long long& out, const char* name);
VELMORA_API void from_python(nb::handle h, double& out, const char* name);
VELMORA_API void from_python(nb::handle h, bool& out, const char* name);

namespace detail {
// The value under key name in mapping, or a null object when the key is
// absent or holds None (a missing value of a table row).
VELMORA_API nb::object mapping_value(nb::handle mapping, const char* name);
VELMORA_API void require_mapping(nb::handle mapping);
}  // namespace detail

namespace detail {
// d[name] = value, with the key a str made once per field name: a record's
// dict is made many times over (every tick, every book copy), and its keys
// need neither be decoded nor hashed again each time.
VELMORA_API void set_field(nb::dict& d, const char* name, nb::object value);
}  // namespace detail

// A fresh dict in table order.
template <class R>
nb::dict to_dict(const R& r) {
  nb::dict d;
  for_each_field(
      r, [&](const char* name, const auto& v) { detail::set_field(d, name, to_python(v)); });
  return d;
}

// Fills r from a mapping: every key of the table that the mapping holds is
// read; other keys of the mapping are ignored, and a key holding None counts
// as absent (a missing value in a table row). An optional group is set when
// the mapping holds at least one of its keys. Returns r.
template <class R>
R& from_dict(nb::handle mapping, R& r) {
  detail::require_mapping(mapping);
  for_each_field_mut(r, [&](const char* name, auto& v) -> bool {
    nb::object value = detail::mapping_value(mapping, name);
    if (!value.is_valid()) return false;
    from_python(value, v, name);
    return true;
  });
  return r;
}

template <class R>
R from_dict(nb::handle mapping) {
  R r{};
  from_dict(mapping, r);
  return r;
}

}  // namespace velmora::core

#include "core/record_frame.h"
