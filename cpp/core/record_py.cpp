/*
 * Converts field values between C++ and Python and holds the rules for what each field type
 * accepts. A reading call wraps its value in a PySource or a ValueSource, and the read templates
 * ask for its kind before taking the value out; date-times are checked directly against Python's
 * own types. A value that does not fit ends in a TypeError or ValueError naming the field. The
 * Python side needs the GIL, which also guards the shared state here: the cache of key strings and
 * the date-time interface pointer.
 */
#include "core/record_py.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/any_record.h"
#include "core/py_text.h"

// Python's date-time C interface; its table is imported once, on first use.
#include <datetime.h>

namespace velmora::core {

namespace {

// ---- the field rules, written once over a source of values: a Python object
// or a C++ named value. A source tells the kind of its value and hands it out
// in that kind; the rules decide what a field of each type accepts.

enum class Kind { None, Bool, Int, Float, Text, Other };

// Holds a bare handle and no reference, so the object must outlive the source. The accessors do
// not check the type themselves: kind() has to have named the matching kind first.
class PySource {
 public:
  explicit PySource(nb::handle h) : h_(h) {}

  Kind kind() const {
    PyObject* p = h_.ptr();
    if (p == Py_None) return Kind::None;
    // Python's bool is a subclass of int, so this test must come before the int test, which would
    // otherwise report True as an integer.
    if (PyBool_Check(p)) return Kind::Bool;
    if (PyLong_Check(p)) return Kind::Int;
    if (PyFloat_Check(p)) return Kind::Float;
    if (PyUnicode_Check(p)) return Kind::Text;
    return Kind::Other;
  }
  bool boolean() const { return h_.ptr() == Py_True; }
  // The integer; nullopt when it lies beyond long long.
  std::optional<long long> integer() const {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(h_.ptr(), &overflow);
    // -1 is both a legal value and the error mark, so it counts as a failure only with an error
    // set. An overflow also returns -1 but sets no error, just the flag.
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    if (overflow) return std::nullopt;
    return v;
  }
  // The integer as a float; nullopt when it lies beyond the range of float.
  std::optional<double> integer_as_float() const {
    double d = PyLong_AsDouble(h_.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
      // The caller raises its own error naming the field, so Python's OverflowError must not stay
      // set behind a normal return.
      PyErr_Clear();
      return std::nullopt;
    }
    return d;
  }
  double floating() const { return PyFloat_AS_DOUBLE(h_.ptr()); }
  std::string_view text() const {
    Py_ssize_t size = 0;
    const char* s = PyUnicode_AsUTF8AndSize(h_.ptr(), &size);
    if (!s) throw nb::python_error();
    // The view points into the UTF-8 buffer kept by the str object and is valid only while that
    // object lives.
    return {s, static_cast<std::size_t>(size)};
  }
  std::string type_name() const { return nb::type_name(h_.type()).c_str(); }
  std::string shown() const { return nb::repr(h_).c_str(); }

 private:
  nb::handle h_;
};

// The same interface over a C++ named value, so that the read templates serve both. It keeps a
// reference, so the Value must outlive it, and kind() relies on the order of the variant's
// alternatives.
class ValueSource {
 public:
  explicit ValueSource(const Value& v) : v_(v) {}

  Kind kind() const {
    switch (v_.index()) {
      case 0: return Kind::None;
      case 1: return Kind::Bool;
      case 2: return Kind::Int;
      case 3: return Kind::Float;
      default: return Kind::Text;
    }
  }
  bool boolean() const { return std::get<bool>(v_); }
  // A stored integer is a long long already, so this is never empty; the optional is there to
  // match PySource.
  std::optional<long long> integer() const { return std::get<long long>(v_); }
  std::optional<double> integer_as_float() const {
    return static_cast<double>(std::get<long long>(v_));
  }
  double floating() const { return std::get<double>(v_); }
  std::string_view text() const { return std::get<std::string>(v_); }
  std::string type_name() const { return core::type_name(v_); }
  std::string shown() const { return repr_value(v_); }

 private:
  const Value& v_;
};

// Raises TypeError for a value of the wrong kind; bad_value is for a value of an accepted kind
// whose content does not fit, and shows that content.
template <class Src>
[[noreturn]] void wrong_type(const Src& src, const char* name, const char* expected) {
  throw nb::type_error(("field '" + std::string(name) + "': expected " + expected + ", got " +
                        src.type_name())
                           .c_str());
}

template <class Src>
[[noreturn]] void bad_value(const Src& src, const char* name, const char* expected) {
  throw nb::value_error(
      ("field '" + std::string(name) + "': expected " + expected + ", got " + src.shown())
          .c_str());
}

// A whole number from an int or an integral float, within [lo, hi].
template <class Src>
long long read_integer(const Src& src, const char* name, long long lo, long long hi) {
  long long v = 0;
  Kind k = src.kind();
  if (k == Kind::Int) {
    std::optional<long long> i = src.integer();
    if (!i) bad_value(src, name, "an integer in range");
    v = *i;
  } else if (k == Kind::Float) {
    // These checks must precede the cast, which is undefined for a double out of range. 3.0 is
    // read as 3, while 2.5, 1e19, NaN and infinity are refused.
    double d = src.floating();
    // 2^63 is the first double past the range of long long.
    if (!std::isfinite(d) || d != std::trunc(d) || d >= 9223372036854775808.0 ||
        d < -9223372036854775808.0) {
      bad_value(src, name, "a whole number");
    }
    v = static_cast<long long>(d);
  } else {
    // True and False end here too, since they have a kind of their own and do not count as 1 and
    // 0.
    wrong_type(src, name, "int");
  }
  // Narrows to the field's own range: 3000000000 fits long long but is refused for a 32-bit int
  // field.
  if (v < lo || v > hi) bad_value(src, name, "an integer in range");
  return v;
}

template <class Src>
void read(const Src& src, std::string& out, const char* name) {
  if (src.kind() != Kind::Text) wrong_type(src, name, "str");
  out.assign(src.text());
}

template <class Src>
void read(const Src& src, char& out, const char* name) {
  Kind k = src.kind();
  if (k == Kind::Text) {
    std::string_view t = src.text();
    if (t.empty()) {
      // Empty text stands for an unset code, held as the null character.
      out = '\0';
      return;
    }
    // One ASCII character is one byte of UTF-8; any other character takes more.
    if (t.size() == 1 && static_cast<unsigned char>(t[0]) < 0x80) {
      out = t[0];
      return;
    }
    bad_value(src, name, "a one-character ASCII code");
  }
  if (k == Kind::Int) {
    // A digit code may come as an int: 3 becomes '3', while 12 or -1 is refused. A float is not
    // accepted, not even 3.0, because only Kind::Int gets here.
    out = static_cast<char>('0' + read_integer(src, name, 0, 9));
    return;
  }
  wrong_type(src, name, "str");
}

template <class Src>
void read(const Src& src, int& out, const char* name) {
  out = static_cast<int>(read_integer(src, name, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
}

template <class Src>
void read(const Src& src, long long& out, const char* name) {
  out = read_integer(src, name, std::numeric_limits<long long>::min(),
                     std::numeric_limits<long long>::max());
}

template <class Src>
void read(const Src& src, double& out, const char* name) {
  Kind k = src.kind();
  if (k == Kind::Float) {
    out = src.floating();
  } else if (k == Kind::Int) {
    // Integers are accepted for a float field, rounded where a double cannot hold them exactly;
    // one such as 10**400 has no finite double and is refused.
    std::optional<double> d = src.integer_as_float();
    if (!d) bad_value(src, name, "a number within the range of float");
    out = *d;
  } else {
    wrong_type(src, name, "float");
  }
}

template <class Src>
void read(const Src& src, bool& out, const char* name) {
  // Only real bools pass; 0 and 1 are refused.
  if (src.kind() != Kind::Bool) wrong_type(src, name, "bool");
  out = src.boolean();
}

// A Python value as a named value.
Value value_of(const PySource& src, const char* name) {
  switch (src.kind()) {
    case Kind::None:
      return std::monostate{};
    case Kind::Bool:
      return src.boolean();
    case Kind::Int: {
      long long v = 0;
      // Goes through the integer rule, so an int beyond long long raises a ValueError naming the
      // field instead of being cut.
      read(src, v, name);
      return v;
    }
    case Kind::Float:
      return src.floating();
    case Kind::Text:
      // Copied, because the view belongs to the Python object and the named value may outlive it.
      return std::string(src.text());
    case Kind::Other:
      break;
  }
  wrong_type(src, name, "None, bool, int, float or str");
}

std::string py_type_name(nb::handle h) { return nb::type_name(h.type()).c_str(); }

// The date-time interface of the datetime module; the GIL is held, so one
// caller imports it.
void need_datetime_api() {
  if (PyDateTimeAPI) return;
  PyDateTime_IMPORT;
  // A failed import leaves the pointer null with the Python error set, so the next call tries
  // again.
  if (!PyDateTimeAPI) throw nb::python_error();
}

}  // namespace

namespace detail {

void set_field(nb::dict& d, const char* name, nb::object value) {
  // Field names are the literals of the field tables: one key per literal.
  // The keys live as long as the process (the map is never freed), like
  // the field tables they stand for; the GIL guards the map.
  static auto* keys = new std::unordered_map<const char*, PyObject*>();
  // The map hashes the pointer, not the characters, so name must be a literal that stays in place:
  // a reused buffer would find the key of its earlier text. Equal literals at two addresses get
  // two entries, but interning gives both the same Python string.
  auto it = keys->find(name);
  if (it == keys->end()) {
    PyObject* key = PyUnicode_InternFromString(name);
    if (!key) throw nb::python_error();
    // The map takes over the new reference and never gives it up, which keeps the key alive.
    it = keys->emplace(name, key).first;
  }
  // The dict takes its own references to key and value, so neither is given away here.
  if (PyDict_SetItem(d.ptr(), it->second, value.ptr()) != 0) throw nb::python_error();
}

}  // namespace detail

nb::object to_python(const std::string& v) {
  // With "replace", bytes that are not UTF-8 become U+FFFD instead of raising.
  return nb::steal(PyUnicode_DecodeUTF8(v.data(), static_cast<Py_ssize_t>(v.size()), "replace"));
}
nb::object to_python(char v) { return to_python(char_text(v)); }
nb::object to_python(int v) { return nb::int_(v); }
nb::object to_python(long long v) { return nb::int_(v); }
nb::object to_python(double v) {
  if (is_missing_number(v)) return nb::none();
  return nb::float_(v);
}
nb::object to_python(bool v) { return nb::bool_(v); }

nb::object to_python(const DateTime& v) {
  need_datetime_api();
  const DateTime::Parts p = v.parts();
  nb::object out = nb::steal(PyDateTime_FromDateAndTime(p.year, p.month, p.day, p.hour, p.minute,
                                                        p.second, p.microsecond));
  // Parts that Python's datetime does not accept give a null object with the error set.
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

nb::object to_python(const Value& v) {
  return std::visit(
      [](const auto& x) -> nb::object {
        // The empty alternative has no overload of its own, so it is handled here; the others pick
        // theirs by type.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) {
          return nb::none();
        } else {
          return to_python(x);
        }
      },
      v);
}

nb::dict to_python(const NamedValues& m) {
  nb::dict d;
  for (const auto& [k, v] : m) d[to_python(k)] = to_python(v);
  return d;
}

void from_python(nb::handle h, std::string& out, const char* name) { read(PySource(h), out, name); }
void from_python(nb::handle h, char& out, const char* name) { read(PySource(h), out, name); }
void from_python(nb::handle h, int& out, const char* name) { read(PySource(h), out, name); }
void from_python(nb::handle h, long long& out, const char* name) { read(PySource(h), out, name); }
void from_python(nb::handle h, double& out, const char* name) { read(PySource(h), out, name); }
void from_python(nb::handle h, bool& out, const char* name) { read(PySource(h), out, name); }
void from_python(nb::handle h, Value& out, const char* name) { out = value_of(PySource(h), name); }

void from_python(nb::handle h, DateTime& out, const char* name) {
  need_datetime_api();
  PyObject* p = h.ptr();
  // A datetime is also a date, so it is asked about first; in the other order it would lose its
  // time of day.
  if (PyDateTime_Check(p)) {
    if (PyDateTime_DATE_GET_TZINFO(p) != Py_None)
      bad_value(PySource(h), name, "a datetime without a time zone");
    out = DateTime(PyDateTime_GET_YEAR(p), PyDateTime_GET_MONTH(p), PyDateTime_GET_DAY(p),
                   PyDateTime_DATE_GET_HOUR(p), PyDateTime_DATE_GET_MINUTE(p),
                   PyDateTime_DATE_GET_SECOND(p), PyDateTime_DATE_GET_MICROSECOND(p));
  } else if (PyDate_Check(p)) {
    out = DateTime(PyDateTime_GET_YEAR(p), PyDateTime_GET_MONTH(p), PyDateTime_GET_DAY(p));
  } else {
    wrong_type(PySource(h), name, "datetime");
  }
}

void from_python(nb::handle h, NamedValues& out, const char* name) {
  // Checked here as well as in the call below so that the error names the field.
  if (!PyDict_Check(h.ptr()) && !nb::hasattr(h, "keys"))
    wrong_type(PySource(h), name, "a mapping");
  // Assigned only once the whole mapping has been read, so a failure leaves out as it was.
  out = named_values_from_python(h);
}

void from_python(nb::handle h, AnyRecord&, const char* name) {
  wrong_type(PySource(h), name, "nothing: a record of any type cannot be read back");
}

void read_value(const Value& v, std::string& out, const char* name) {
  read(ValueSource(v), out, name);
}
void read_value(const Value& v, char& out, const char* name) { read(ValueSource(v), out, name); }
void read_value(const Value& v, int& out, const char* name) { read(ValueSource(v), out, name); }
void read_value(const Value& v, long long& out, const char* name) {
  read(ValueSource(v), out, name);
}
void read_value(const Value& v, double& out, const char* name) { read(ValueSource(v), out, name); }
void read_value(const Value& v, bool& out, const char* name) { read(ValueSource(v), out, name); }
// No named value is of a date-time kind, so whatever comes is refused, text that looks like a date
// included.
void read_value(const Value& v, DateTime&, const char* name) {
  wrong_type(ValueSource(v), name, "datetime");
}

std::string text_form(nb::handle h) {
  nb::str s(h);
  Py_ssize_t size = 0;
  if (const char* text = PyUnicode_AsUTF8AndSize(s.ptr(), &size))
    return std::string(text, static_cast<std::size_t>(size));
  PyErr_Clear();
  nb::object escaped = nb::steal(PyUnicode_AsEncodedString(s.ptr(), "utf-8", "backslashreplace"));
  if (!escaped.is_valid()) throw nb::python_error();
  return std::string(PyBytes_AS_STRING(escaped.ptr()),
                     static_cast<std::size_t>(PyBytes_GET_SIZE(escaped.ptr())));
}

// Tries the strict rules first. With Unfit::Refuse a value that does not fit raises, and text must
// also pass check_instrument_id; otherwise such a value is replaced by its text form.
Value value_from_python(nb::handle h, const char* name, Unfit unfit) {
  try {
    Value v = value_of(PySource(h), name);
    if (const std::string* text = std::get_if<std::string>(&v); text && unfit == Unfit::Refuse)
      check_instrument_id(*text, name);
    return v;
  } catch (const nb::builtin_exception&) {
    // Without Refuse the error is dropped and the text form returned below: a list gives "[1, 2]",
    // and 2**70, too large for long long, gives its digits.
    if (unfit == Unfit::Refuse) throw;
  } catch (const nb::python_error& e) {
    // Text UTF-8 cannot hold (a lone surrogate): refused naming it, as every text argument is.
    if (!PyUnicode_Check(h.ptr()) || !e.matches(PyExc_UnicodeEncodeError)) throw;
    if (unfit == Unfit::Refuse) py_text(h, name);
  }
  return text_form(h);
}

NamedValues named_values_from_python(nb::handle mapping, Unfit unfit, const char* name) {
  detail::require_mapping(mapping);
  NamedValues out;
  auto add = [&](nb::handle k, nb::handle v) {
    if (!PyUnicode_Check(k.ptr()))
      throw nb::type_error(("keys must be str, got " + py_type_name(k)).c_str());
    std::string key = py_text(k, name, "a key");
    // The key serves as the field name, so an error points at the entry that caused it.
    out.set(key, value_from_python(v, key.c_str(), unfit));
  };
  if (PyDict_Check(mapping.ptr())) {
    // A value's str() cannot change what is being walked.
    for (nb::handle kv : detail::dict_items(mapping))
      add(PyTuple_GET_ITEM(kv.ptr(), 0), PyTuple_GET_ITEM(kv.ptr(), 1));
  } else {
    // Other mappings are read through keys() and one lookup for each key.
    for (nb::handle k : mapping.attr("keys")()) add(k, mapping[k]);
  }
  return out;
}

namespace detail {

nb::list dict_items(nb::handle dict) {
  // A new list of (key, value) tuples holding their own references, so later changes to the dict
  // do not disturb a walk over it.
  nb::object items = nb::steal(PyDict_Items(dict.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  return nb::borrow<nb::list>(items);
}

void require_mapping(nb::handle mapping) {
  // A sequence also passes PyMapping_Check; a mapping has keys().
  if (!PyDict_Check(mapping.ptr()) && !nb::hasattr(mapping, "keys")) {
    throw nb::type_error(("a mapping is required, got " + py_type_name(mapping)).c_str());
  }
}

nb::object mapping_value(nb::handle mapping, const char* name) {
  PyObject* value = nullptr;
  // Returns 1 when found, 0 for a missing key with no error set, and -1 for any other failure. The
  // value is null unless found, which steal accepts.
  int found = PyMapping_GetOptionalItemString(mapping.ptr(), name, &value);
  if (found < 0) throw nb::python_error();
  nb::object v = nb::steal(value);
  // A missing key and a None value both give an invalid object, so callers test is_valid() and
  // cannot tell the two apart.
  if (!found || v.is_none()) return nb::object();
  return v;
}

}  // namespace detail

}  // namespace velmora::core
