// Conversions of typed records (core/record.h) and named values
// (core/named_values.h) to and from their Python forms. All of them walk the
// field table; key order is the table's order.
// Every function here expects the GIL to be held, except read_value, which
// reads a C++ value. The text forms (repr, JSON) need no Python and live in
// core/repr.h.
#pragma once

#include <nanobind/nanobind.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/export.h"
#include "core/named_values.h"
#include "core/record.h"
#include "core/repr.h"
#include "core/value.h"

namespace velmora::core {

namespace nb = nanobind;

// ---- to Python: one rule for every record and every named value.
VELMORA_API nb::object to_python(const std::string& v);
VELMORA_API nb::object to_python(char v);  // a one-character str; "" for an unset code ('\0')
VELMORA_API nb::object to_python(int v);
VELMORA_API nb::object to_python(long long v);
VELMORA_API nb::object to_python(double v);  // None for a missing number (core/record.h)
VELMORA_API nb::object to_python(bool v);
VELMORA_API nb::object to_python(const DateTime& v);  // a naive datetime.datetime
VELMORA_API nb::object to_python(const Value& v);
VELMORA_API nb::dict to_python(const NamedValues& m);  // a dict in key order
inline nb::object to_python(const AnyRecord& r);       // core/any_record.h
template <Record S>
nb::object to_python(const S& r);  // a nested record: its dict
template <class T>
nb::object to_python(const std::optional<T>& v);  // the value, or None
template <Record S>
nb::object to_python(const std::vector<S>& v);  // a list of dicts

// ---- from Python. Accepted forms of a field:
//   text       str
//   char       str of one ASCII character, "" (unset code '\0'), or an int 0..9
//              (a code read as a number, OptionsType 1 -> '1')
//   int/long   int, or a float with an integral value (3.0); not bool
//   double     float or int; not bool
//   bool       bool only
//   DateTime   datetime.datetime without a time zone (one with a time zone: ValueError, its
//              wall time would be read as another instant), or datetime.date (its midnight)
//   Value      None, bool, int (within the range of long long), float or str
//   record     a mapping, read with from_dict into the member as it is
//   optional   None (no value) or the value's own form
//   list       an iterable of mappings
//   NamedValues  a mapping with str keys, each value a Value
// Anything else raises TypeError (wrong type) or ValueError (right type, value
// does not fit), the message naming the field.
VELMORA_API void from_python(nb::handle h, std::string& out, const char* name);
VELMORA_API void from_python(nb::handle h, char& out, const char* name);
VELMORA_API void from_python(nb::handle h, int& out, const char* name);
VELMORA_API void from_python(nb::handle h, long long& out, const char* name);
VELMORA_API void from_python(nb::handle h, double& out, const char* name);
VELMORA_API void from_python(nb::handle h, bool& out, const char* name);
VELMORA_API void from_python(nb::handle h, DateTime& out, const char* name);
VELMORA_API void from_python(nb::handle h, Value& out, const char* name);
VELMORA_API void from_python(nb::handle h, NamedValues& out, const char* name);
// A record of a type known only at run time cannot be read back: TypeError.
VELMORA_API void from_python(nb::handle h, AnyRecord& out, const char* name);
template <Record S>
void from_python(nb::handle h, S& out, const char* name);
template <class T>
void from_python(nb::handle h, std::optional<T>& out, const char* name);
template <Record S>
void from_python(nb::handle h, std::vector<S>& out, const char* name);

// ---- from a C++ named value, by the same rules as from Python (a Value of
// kind int reads like a Python int, and so on). No GIL needed. A named value
// holds no date-time, so a DateTime field refuses every one (TypeError).
VELMORA_API void read_value(const Value& v, std::string& out, const char* name);
VELMORA_API void read_value(const Value& v, char& out, const char* name);
VELMORA_API void read_value(const Value& v, int& out, const char* name);
VELMORA_API void read_value(const Value& v, long long& out, const char* name);
VELMORA_API void read_value(const Value& v, double& out, const char* name);
VELMORA_API void read_value(const Value& v, bool& out, const char* name);
VELMORA_API void read_value(const Value& v, DateTime& out, const char* name);
inline void read_value(const Value& v, Value& out, const char*) { out = v; }

// What a mapping of named values may hold beside named values.
enum class Unfit {
  Refuse,  // a value that is not None, bool, int, float or str: TypeError naming its key
  AsText,  // such a value is kept as its text form, str(value), and so is text UTF-8 cannot
           // hold (text_form): the caller's other values travel with a request unchanged in
           // what they say
};

// str(h) as UTF-8, a character UTF-8 cannot hold (a lone surrogate) escaped as Python's
// backslashreplace writes it ("\\ud800"). Raises what str() raises.
VELMORA_API std::string text_form(nb::handle h);

// One Python value as a named value; name names it in the error. Refusing, an instrument id with
// a NUL is refused too (check_instrument_id).
VELMORA_API Value value_from_python(nb::handle h, const char* name, Unfit unfit = Unfit::Refuse);
// The named values of a mapping, in its key order. Keys must be str (TypeError otherwise), and
// UTF-8 must carry them (py_text's ValueError, naming the mapping as name). A dict is read from a
// copy of its entries: no key is hashed or compared, so a key of the caller's own type runs none
// of its code.
VELMORA_API NamedValues named_values_from_python(nb::handle mapping, Unfit unfit = Unfit::Refuse,
                                                 const char* name = "the mapping");

namespace detail {
// The (key, value) pairs of a dict, copied without hashing or comparing any key.
VELMORA_API nb::list dict_items(nb::handle dict);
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

// Fills r from named values, by the rules of from_dict: every scalar field the
// values name is read with read_value, a None counts as absent, keys the record
// does not have are ignored, and so are the keys listed in except. A value that
// does not fit its field raises, or with skip_unfit is passed over. Returns r.
template <class R>
R& from_values(const NamedValues& values, R& r, bool skip_unfit = false,
               std::initializer_list<std::string_view> except = {}) {
  for_each_field_mut(r, [&](const char* name, auto& field) -> bool {
    using T = std::decay_t<decltype(field)>;
    if constexpr (!is_scalar_field_v<T>) {
      return false;
    } else {
      for (std::string_view x : except)
        if (x == name) return false;
      const Value* v = values.find(name);
      if (!v || is_none(*v)) return false;
      if (!skip_unfit) {
        read_value(*v, field, name);
        return true;
      }
      T read = field;
      try {
        read_value(*v, read, name);
      } catch (const nb::builtin_exception&) {
        return false;
      }
      field = std::move(read);
      return true;
    }
  });
  return r;
}

// ---- the nested kinds

template <Record S>
nb::object to_python(const S& r) {
  return to_dict(r);
}

template <class T>
nb::object to_python(const std::optional<T>& v) {
  return v ? nb::object(to_python(*v)) : nb::none();
}

template <Record S>
nb::object to_python(const std::vector<S>& v) {
  nb::list out;
  for (const S& r : v) out.append(to_dict(r));
  return out;
}

template <Record S>
void from_python(nb::handle h, S& out, const char* name) {
  if (!PyDict_Check(h.ptr()) && !nb::hasattr(h, "keys")) {
    throw nb::type_error(("field '" + std::string(name) + "': expected a mapping, got " +
                          nb::type_name(h.type()).c_str())
                             .c_str());
  }
  from_dict(h, out);
}

template <class T>
void from_python(nb::handle h, std::optional<T>& out, const char* name) {
  if (h.is_none()) {
    out.reset();
    return;
  }
  T v = out ? *out : T{};
  from_python(h, v, name);
  out = std::move(v);
}

template <Record S>
void from_python(nb::handle h, std::vector<S>& out, const char* name) {
  if (PyUnicode_Check(h.ptr()) || PyBytes_Check(h.ptr()) || PyDict_Check(h.ptr()) ||
      !nb::hasattr(h, "__iter__")) {
    throw nb::type_error(("field '" + std::string(name) + "': expected a list of mappings, got " +
                          nb::type_name(h.type()).c_str())
                             .c_str());
  }
  std::vector<S> read;
  for (nb::handle item : h) {
    S r{};
    from_python(item, r, name);
    read.push_back(std::move(r));
  }
  out = std::move(read);
}

}  // namespace velmora::core

#include "core/record_frame.h"
