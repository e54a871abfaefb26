// nanobind keeps its interpreter state in a hidden per-library pointer that
// only a module's initialisation fills. The core library has no module of its
// own, so every Python module must hand its state over before anything in the
// core touches Python (console output, record conversions, frames):
//
//   NB_MODULE(korvane, m) {
//     velmora::core::attach_python();
//     ...
//   }
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"

namespace velmora::core {

// Adopts the calling module's nanobind state for the core library; the first
// module to call it wins (all modules share one state).
VELMORA_API void attach_python_state(nanobind::detail::nb_internals* state) noexcept;

inline void attach_python() noexcept { attach_python_state(nanobind::detail::internals); }

}  // namespace velmora::core
