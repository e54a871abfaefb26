// Python classes for the CTP records, made from their field tables: one
// read/write attribute per field, named as the field, converted by the one
// rule of core/record_py.h (text str, one-character codes a str of length 1
// or "" when unset, volumes int, prices and money float). A record is built
// empty or from keyword arguments.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <cstring>
#include <string>
#include <tuple>

#include "core/record.h"
#include "core/record_py.h"

namespace velmora::bindings {

namespace nb = nanobind;

// Sets the field called `key` of r; false when r has no such field.
template <class R>
bool set_field_by_name(R& r, const char* key, nb::handle value) {
  bool found = false;
  core::apply_table(
      [&](const auto&... e) {
        ((!found && std::strcmp(e.name, key) == 0
              ? (core::from_python(value, r.*(e.member), e.name), found = true)
              : false),
         ...);
      },
      R::fields);
  return found;
}

// Reads a record from a record object of type R or from a mapping of field
// names (other keys, such as extra columns of a table row, are ignored).
template <class R>
R record_from_python(nb::handle h) {
  if (nb::isinstance<R>(h)) return nb::cast<R>(h);
  return core::from_dict<R>(h);
}

// The accessors of one field: one type for every field of R of type T, the member held as
// data, so that a record's properties make one function of each kind per field type rather
// than one per field.
template <class R, class T>
struct FieldGetter {
  T R::* member;
  nb::object operator()(const R& r) const { return core::to_python(r.*member); }
};
template <class R, class T>
struct FieldSetter {
  T R::* member;
  const char* name;
  void operator()(R& r, nb::handle v) const { core::from_python(v, r.*member, name); }
};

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
  core::apply_table(
      [&](const auto&... e) {
        (cls.def_prop_rw(e.name, FieldGetter{e.member}, FieldSetter{e.member, e.name}), ...);
      },
      R::fields);
  cls.def("__copy__", [](const R& r) { return R(r); });
  cls.def("__deepcopy__", [](const R& r, nb::handle) { return R(r); }, nb::arg("memo"));
  return cls;
}

}  // namespace velmora::bindings
