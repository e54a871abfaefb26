// An owned copy of one CTP record, taken on the API's callback thread so that
// nothing of the API's buffers outlives the callback. It stays a typed C++
// value for the consumers; its Python form, made only when Python takes it, is
// the record map: the fields whose names begin with an upper-case letter, in
// ascending code-point order of the names.
#pragma once

#include <nanobind/nanobind.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/record.h"
#include "core/record_py.h"

namespace velmora::korvane::trader {

class RecordCopy {
 public:
  RecordCopy() = default;

  // A copy of the record behind p; a null pointer gives an empty copy (the
  // message shows None).
  template <class R>
  static RecordCopy of(const R* p) {
    RecordCopy c;
    if (!p) return c;
    c.data_ = std::make_shared<const R>(*p);
    c.type_ = &typeid(R);
    c.to_map_ = &record_map<R>;
    return c;
  }

  explicit operator bool() const { return static_cast<bool>(data_); }

  // The typed record, or nullptr when empty or of another type.
  template <class R>
  const R* as() const {
    return data_ && *type_ == typeid(R) ? static_cast<const R*>(data_.get()) : nullptr;
  }

  // A new record map (None when empty); the GIL must be held.
  nanobind::object to_python() const {
    return data_ ? nanobind::steal(to_map_(data_.get())) : nanobind::none();
  }

  // The record map of any record with a field table, as a new reference.
  template <class R>
  static PyObject* record_map(const void* p) {
    const R& r = *static_cast<const R*>(p);
    std::vector<std::pair<const char*, PyObject*>> entries;  // new references
    core::for_each_field(r, [&entries](const char* name, const auto& v) {
      if (name[0] >= 'A' && name[0] <= 'Z')
        entries.emplace_back(name, core::to_python(v).release().ptr());
    });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
    nanobind::dict d;
    for (auto& [name, value] : entries) d[name] = nanobind::steal(value);
    return d.release().ptr();
  }

 private:
  std::shared_ptr<const void> data_;
  const std::type_info* type_ = nullptr;
  PyObject* (*to_map_)(const void*) = nullptr;  // a new reference to the record map
};

}  // namespace velmora::korvane::trader
