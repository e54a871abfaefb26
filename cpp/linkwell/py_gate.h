// The gate of Python-facing channel calls: the waiting part runs with the GIL released. It is
// taken back the way that is safe at the interpreter's exit (core/gil.h): a daemon thread waiting
// on a channel when the program ends must not abort the process.
#pragma once

#include <utility>

#include "core/gil.h"

namespace velmora::linkwell {

struct ReleaseGil {
  template <class F>
  decltype(auto) operator()(F&& f) const {
    core::GilUnlocked unlocked;
    return std::forward<F>(f)();
  }
};

}  // namespace velmora::linkwell
