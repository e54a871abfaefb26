// Conversions of typed records (core/record.h) to and from their Python forms.
// All of them walk the field table; key order is the table's order.
// Every function here expects the GIL to be held.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <vector>

#include "core/record.h"

namespace velmora::core {

namespace nb = nanobind;

// Scalar conversions, one rule for every record.
nb::object to_python(const std::string& v);
nb::object to_python(char v);  // a one-character str
nb::object to_python(int v);
nb::object to_python(long long v);
nb::object to_python(double v);
nb::object to_python(bool v);

// Reads a Python value into a field. Text and number forms of a code are both
// accepted ("1" or 1 for a char field). Raises TypeError/ValueError naming the
// field on a value that does not fit.
void from_python(nb::handle h, std::string& out, const char* name);
void from_python(nb::handle h, char& out, const char* name);
void from_python(nb::handle h, int& out, const char* name);
void from_python(nb::handle h, long long& out, const char* name);
void from_python(nb::handle h, double& out, const char* name);
void from_python(nb::handle h, bool& out, const char* name);

// Python repr / json text of a scalar field.
std::string repr_value(const std::string& v);
std::string repr_value(char v);
std::string repr_value(int v);
std::string repr_value(long long v);
std::string repr_value(double v);
std::string repr_value(bool v);
std::string json_value(const std::string& v);
std::string json_value(char v);
std::string json_value(int v);
std::string json_value(long long v);
std::string json_value(double v);
std::string json_value(bool v);

// A fresh dict in table order.
template <class R>
nb::dict to_dict(const R& r) {
  nb::dict d;
  for_each_field(r, [&](const char* name, const auto& v) { d[name] = to_python(v); });
  return d;
}

// Fills r from a mapping: every key of the table that the mapping holds is
// read; other keys of the mapping are ignored. Returns r.
template <class R>
R& from_dict(nb::handle mapping, R& r) {
  for_each_field_mut(r, [&](const char* name, auto& v) -> bool {
    if (!PyMapping_Check(mapping.ptr())) throw nb::type_error("a mapping is required");
    nb::object key = nb::str(name);
    int has = PyMapping_HasKeyWithError(mapping.ptr(), key.ptr());
    if (has < 0) throw nb::python_error();
    if (!has) return false;
    from_python(mapping[key], v, name);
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

// repr() of the record's dict form: {'A': 'x', 'B': 1.5}
template <class R>
std::string repr(const R& r) {
  std::string s = "{";
  bool first = true;
  for_each_field(r, [&](const char* name, const auto& v) {
    if (!first) s += ", ";
    first = false;
    s += repr_value(std::string(name));
    s += ": ";
    s += repr_value(v);
  });
  s += "}";
  return s;
}

// json.dumps() of the record's dict form (default separators).
template <class R>
std::string to_json(const R& r) {
  std::string s = "{";
  bool first = true;
  for_each_field(r, [&](const char* name, const auto& v) {
    if (!first) s += ", ";
    first = false;
    s += json_value(std::string(name));
    s += ": ";
    s += json_value(v);
  });
  s += "}";
  return s;
}

// A polars DataFrame with one row per record and the table's columns in order
// (an optional group's columns appear when any record has it; missing values
// are null). Text and char columns are Utf8, int Int64, double Float64,
// bool Boolean.
template <class R>
nb::object to_frame(const std::vector<R>& rows);

// The record's dict form as a polars CSV row: the values as they appear in a
// CSV file that polars writes for to_frame({r}) (no header, no line end).
template <class R>
std::string to_csv_row(const R& r);

}  // namespace velmora::core

#include "core/record_frame.h"
