// A copy of a record of any type: a field whose record type is known only at
// run time (the record of a CTP callback, one of many types). It shows as the
// record's dict (repr, JSON) or as None when empty, through the same record
// layer as a typed field.
#pragma once

#include <nanobind/nanobind.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "core/record.h"
#include "core/record_py.h"
#include "core/repr.h"

namespace velmora::core {

class AnyRecord {
 public:
  AnyRecord() = default;

  // A copy of the record behind p; a null pointer gives an empty value.
  template <Record R>
  static AnyRecord of(const R* p) {
    AnyRecord a;
    if (!p) return a;
    a.data_ = std::make_shared<const R>(*p);
    a.type_ = &typeid(R);
    a.ops_ = ops_for<R>();
    return a;
  }

  explicit operator bool() const { return static_cast<bool>(data_); }

  // The typed record, or nullptr when empty or of another type.
  template <class R>
  const R* as() const {
    return data_ && *type_ == typeid(R) ? static_cast<const R*>(data_.get()) : nullptr;
  }

  // A fresh dict of the record, or None; GIL held.
  nanobind::object to_python() const {
    return data_ ? ops_->to_python(data_.get()) : nanobind::none();
  }
  std::string repr() const { return data_ ? ops_->repr(data_.get()) : repr_none(); }
  std::string json(bool ensure_ascii) const {
    return data_ ? ops_->json(data_.get(), ensure_ascii) : std::string("null");
  }

 private:
  struct Ops {
    nanobind::object (*to_python)(const void*);
    std::string (*repr)(const void*);
    std::string (*json)(const void*, bool);
  };

  // The conversions of R's records: defined in core/any_record_ops.h, which a unit that copies
  // records of its own types includes; the CTP records' are made once for all
  // (kernel/record_copy.h).
  template <Record R>
  static const Ops* ops_for();

  std::shared_ptr<const void> data_;
  const std::type_info* type_ = nullptr;
  const Ops* ops_ = nullptr;
};

inline std::string repr_value(const AnyRecord& r) { return r.repr(); }
inline std::string json_value(const AnyRecord& r, bool ensure_ascii) {
  return r.json(ensure_ascii);
}
inline nanobind::object to_python(const AnyRecord& r) { return r.to_python(); }

}  // namespace velmora::core
