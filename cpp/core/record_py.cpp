#include "core/record_py.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

namespace velmora::core {

namespace {

std::string py_type_name(nb::handle h) { return nb::type_name(h.type()).c_str(); }

[[noreturn]] void wrong_type(const char* name, const char* expected, nb::handle h) {
  throw nb::type_error(
      ("field '" + std::string(name) + "': expected " + expected + ", got " + py_type_name(h))
          .c_str());
}

[[noreturn]] void bad_value(const char* name, const char* expected, nb::handle h) {
  std::string shown = nb::repr(h).c_str();
  throw nb::value_error(
      ("field '" + std::string(name) + "': expected " + expected + ", got " + shown).c_str());
}

bool is_int(nb::handle h) { return PyLong_Check(h.ptr()) && !PyBool_Check(h.ptr()); }

// A whole number from an int or an integral float, within [lo, hi].
long long read_integer(nb::handle h, const char* name, long long lo, long long hi) {
  long long v;
  if (is_int(h)) {
    int overflow = 0;
    v = PyLong_AsLongLongAndOverflow(h.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    if (overflow) bad_value(name, "an integer in range", h);
  } else if (PyFloat_Check(h.ptr())) {
    double d = PyFloat_AS_DOUBLE(h.ptr());
    // 2^63 is the first double past the range of long long.
    if (!std::isfinite(d) || d != std::trunc(d) || d >= 9223372036854775808.0 ||
        d < -9223372036854775808.0) {
      bad_value(name, "a whole number", h);
    }
    v = static_cast<long long>(d);
  } else {
    wrong_type(name, "int", h);
  }
  if (v < lo || v > hi) bad_value(name, "an integer in range", h);
  return v;
}

}  // namespace

namespace detail {

void set_field(nb::dict& d, const char* name, nb::object value) {
  // Field names are the literals of the field tables: one key per literal.
  // The keys live as long as the process (the map is never freed), like
  // the field tables they stand for; the GIL guards the map.
  static auto* keys = new std::unordered_map<const char*, PyObject*>();
  auto it = keys->find(name);
  if (it == keys->end()) {
    PyObject* key = PyUnicode_InternFromString(name);
    if (!key) throw nb::python_error();
    it = keys->emplace(name, key).first;
  }
  if (PyDict_SetItem(d.ptr(), it->second, value.ptr()) != 0) throw nb::python_error();
}

}  // namespace detail

nb::object to_python(const std::string& v) {
  return nb::steal(PyUnicode_DecodeUTF8(v.data(), static_cast<Py_ssize_t>(v.size()), "replace"));
}
nb::object to_python(char v) { return to_python(char_text(v)); }
nb::object to_python(int v) { return nb::int_(v); }
nb::object to_python(long long v) { return nb::int_(v); }
nb::object to_python(double v) { return nb::float_(v); }
nb::object to_python(bool v) { return nb::bool_(v); }

void from_python(nb::handle h, std::string& out, const char* name) {
  if (!PyUnicode_Check(h.ptr())) wrong_type(name, "str", h);
  Py_ssize_t size = 0;
  const char* s = PyUnicode_AsUTF8AndSize(h.ptr(), &size);
  if (!s) throw nb::python_error();
  out.assign(s, static_cast<std::size_t>(size));
}

void from_python(nb::handle h, char& out, const char* name) {
  if (PyUnicode_Check(h.ptr())) {
    Py_ssize_t n = PyUnicode_GetLength(h.ptr());
    if (n == 0) {
      out = '\0';
      return;
    }
    if (n == 1) {
      Py_UCS4 c = PyUnicode_ReadChar(h.ptr(), 0);
      if (c < 0x80) {
        out = static_cast<char>(c);
        return;
      }
    }
    bad_value(name, "a one-character ASCII code", h);
  }
  if (is_int(h)) {
    out = static_cast<char>('0' + read_integer(h, name, 0, 9));
    return;
  }
  wrong_type(name, "str", h);
}

void from_python(nb::handle h, int& out, const char* name) {
  out = static_cast<int>(read_integer(h, name, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
}

void from_python(nb::handle h, long long& out, const char* name) {
  out = read_integer(h, name, std::numeric_limits<long long>::min(),
                     std::numeric_limits<long long>::max());
}

void from_python(nb::handle h, double& out, const char* name) {
  if (PyFloat_Check(h.ptr())) {
    out = PyFloat_AS_DOUBLE(h.ptr());
  } else if (is_int(h)) {
    double d = PyLong_AsDouble(h.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      bad_value(name, "a number within the range of float", h);
    }
    out = d;
  } else {
    wrong_type(name, "float", h);
  }
}

void from_python(nb::handle h, bool& out, const char* name) {
  if (!PyBool_Check(h.ptr())) wrong_type(name, "bool", h);
  out = h.ptr() == Py_True;
}

namespace detail {

void require_mapping(nb::handle mapping) {
  // A sequence also passes PyMapping_Check; a mapping has keys().
  if (!PyDict_Check(mapping.ptr()) && !nb::hasattr(mapping, "keys")) {
    throw nb::type_error(("a mapping is required, got " + py_type_name(mapping)).c_str());
  }
}

nb::object mapping_value(nb::handle mapping, const char* name) {
  PyObject* value = nullptr;
  int found = PyMapping_GetOptionalItemString(mapping.ptr(), name, &value);
  if (found < 0) throw nb::python_error();
  nb::object v = nb::steal(value);
  if (!found || v.is_none()) return nb::object();
  return v;
}

}  // namespace detail

}  // namespace velmora::core
