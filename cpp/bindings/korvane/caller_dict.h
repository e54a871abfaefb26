// An operation that completes the caller's request dict in place, as Python reaches it: the dict
// is read into named values, the operation runs on them without the GIL, and what it changed (the
// keys it and the request engine added or took out) is written back into the caller's own dict,
// also when the operation raised. run(values) or, for an operation that refuses values that are no
// named value, run(values, unfit keys).
#pragma once

#include <nanobind/nanobind.h>

#include <type_traits>
#include <utility>

#include "core/gil.h"
#include "core/named_values.h"
#include "korvane/kernel/request_item.h"

namespace velmora::bindings {

template <class F>
auto on_caller_dict(nanobind::handle i, F&& run) {
  if (!PyDict_Check(i.ptr())) throw nanobind::type_error("the request must be a dict");
  korvane::kernel::RequestItem item;
  korvane::kernel::read_request(i, item);
  const core::NamedValues before = item.values;
  try {
    auto r = [&] {
      velmora::core::GilUnlocked unlocked;
      if constexpr (std::is_invocable_v<F, core::NamedValues&>) {
        return run(item.values);
      } else {
        return run(item.values, std::as_const(item.unfit));
      }
    }();
    korvane::kernel::write_back(i, before, item.values);
    return r;
  } catch (...) {
    korvane::kernel::write_back(i, before, item.values);
    throw;
  }
}

}  // namespace velmora::bindings
