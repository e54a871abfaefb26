// Python classes for the CTP records, made from their field tables: one
// read/write attribute per field, named as the field. Text fields are str,
// one-character codes a str of length 1 ("" when unset), volumes int, prices
// and money float. A record is built empty or from keyword arguments.
#pragma once

#include <nanobind/nanobind.h>

#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/record.h"

namespace velmora::bindings {

namespace nb = nanobind;

inline nb::object field_to_python(const std::string& v) {
  return nb::steal(PyUnicode_DecodeUTF8(v.data(), static_cast<Py_ssize_t>(v.size()), "replace"));
}
inline nb::object field_to_python(char v) {
  if (v == '\0') return nb::str("");
  return nb::steal(PyUnicode_FromOrdinal(static_cast<unsigned char>(v)));
}
inline nb::object field_to_python(int v) { return nb::int_(v); }
inline nb::object field_to_python(double v) { return nb::float_(v); }

[[noreturn]] inline void field_type_error(const char* name, const char* wanted, nb::handle h) {
  nb::handle type(reinterpret_cast<PyObject*>(Py_TYPE(h.ptr())));
  std::string got = nb::cast<std::string>(nb::str(type));
  throw nb::type_error(
      (std::string("field ") + name + " takes " + wanted + ", not " + got).c_str());
}

inline void field_from_python(nb::handle h, std::string& out, const char* name) {
  if (nb::isinstance<nb::str>(h)) {
    out = nb::cast<std::string>(h);
  } else if (nb::isinstance<nb::bytes>(h)) {
    nb::bytes b = nb::borrow<nb::bytes>(h);
    out.assign(b.c_str(), b.size());
  } else {
    field_type_error(name, "str", h);
  }
}

// A code is given as a one-character text, or as a digit ("1" or 1).
inline void field_from_python(nb::handle h, char& out, const char* name) {
  if (nb::isinstance<nb::str>(h) || nb::isinstance<nb::bytes>(h)) {
    std::string s;
    field_from_python(h, s, name);
    if (s.size() > 1)
      throw nb::value_error((std::string("field ") + name + " takes one character").c_str());
    out = s.empty() ? '\0' : s[0];
  } else if (PyLong_Check(h.ptr()) && !PyBool_Check(h.ptr())) {
    long v = PyLong_AsLong(h.ptr());
    if (v == -1 && PyErr_Occurred()) PyErr_Clear();
    if (v < 0 || v > 9)
      throw nb::value_error((std::string("field ") + name + " takes one digit").c_str());
    out = static_cast<char>('0' + v);
  } else {
    field_type_error(name, "a one-character str", h);
  }
}

inline void field_from_python(nb::handle h, int& out, const char* name) {
  if (!PyLong_Check(h.ptr())) field_type_error(name, "int", h);
  long long v = PyLong_AsLongLong(h.ptr());
  if ((v == -1 && PyErr_Occurred()) || v < INT32_MIN || v > INT32_MAX) {
    PyErr_Clear();
    throw nb::value_error((std::string("field ") + name + " is out of range").c_str());
  }
  out = static_cast<int>(v);
}

inline void field_from_python(nb::handle h, double& out, const char* name) {
  if (!PyFloat_Check(h.ptr()) && !PyLong_Check(h.ptr())) field_type_error(name, "float", h);
  out = PyFloat_AsDouble(h.ptr());
  if (out == -1.0 && PyErr_Occurred()) throw nb::python_error();
}

// Sets the field called `key` of r; false when r has no such field.
template <class R>
bool set_field_by_name(R& r, const char* key, nb::handle value) {
  bool found = false;
  std::apply(
      [&](const auto&... e) {
        ((!found && std::strcmp(e.name, key) == 0
              ? (field_from_python(value, r.*(e.member), e.name), found = true)
              : false),
         ...);
      },
      R::fields);
  return found;
}

// Reads a record from a record object of type R or from a mapping of field
// names; keys that are not fields are refused.
template <class R>
R record_from_python(nb::handle h) {
  if (nb::isinstance<R>(h)) return nb::cast<R>(h);
  if (!PyDict_Check(h.ptr())) throw nb::type_error("a record or a dict of its fields is required");
  R r{};
  for (auto [k, v] : nb::borrow<nb::dict>(h)) {
    std::string key = nb::cast<std::string>(k);
    if (!set_field_by_name(r, key.c_str(), v))
      throw nb::key_error(("no field " + key).c_str());
  }
  return r;
}

template <class R>
nb::class_<R> bind_record(nb::handle scope, const char* name) {
  nb::class_<R> cls(scope, name);
  cls.def("__init__", [](R* self, nb::kwargs kwargs) {
    new (self) R{};
    for (auto [k, v] : kwargs) {
      std::string key = nb::cast<std::string>(k);
      if (!set_field_by_name(*self, key.c_str(), v))
        throw nb::type_error(("unexpected keyword argument " + key).c_str());
    }
  });
  std::apply(
      [&](const auto&... e) {
        (cls.def_prop_rw(
             e.name, [m = e.member](const R& r) { return field_to_python(r.*m); },
             [m = e.member, n = e.name](R& r, nb::handle v) { field_from_python(v, r.*m, n); }),
         ...);
      },
      R::fields);
  cls.def("__copy__", [](const R& r) { return R(r); });
  cls.def("__deepcopy__", [](const R& r, nb::handle) { return R(r); }, nb::arg("memo"));
  return cls;
}

}  // namespace velmora::bindings
