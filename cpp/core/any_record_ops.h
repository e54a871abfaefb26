// The conversions a copy of a record of type R shows itself with (any_record.h): made where
// this is included, for the record types used there. The CTP records' are made once, in
// kernel/record_copy_ops_*.cpp, and declared in kernel/record_copy.h.
#pragma once

#include <nanobind/nanobind.h>

#include <string>

#include "core/any_record.h"
#include "core/record_py.h"
#include "core/repr.h"

namespace velmora::core {

template <Record R>
const AnyRecord::Ops* AnyRecord::ops_for() {
  static constexpr Ops ops{
      [](const void* p) -> nanobind::object { return to_dict(*static_cast<const R*>(p)); },
      [](const void* p) { return repr_value(*static_cast<const R*>(p)); },
      [](const void* p, bool ascii) { return json_value(*static_cast<const R*>(p), ascii); }};
  return &ops;
}

}  // namespace velmora::core
