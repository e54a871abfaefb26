// The gate of Python-facing channel calls: the waiting part runs with the GIL released.
#pragma once

#include <nanobind/nanobind.h>

#include <utility>

namespace velmora::linkwell {

struct ReleaseGil {
  template <class F>
  decltype(auto) operator()(F&& f) const {
    nanobind::gil_scoped_release unlocked;
    return std::forward<F>(f)();
  }
};

}  // namespace velmora::linkwell
