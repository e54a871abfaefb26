// The core library is a shared library of its own: nanobind keeps the pointer
// to its runtime state hidden per binary, so the core's copy stays empty until
// a module hands over its own. Every module whose C++ code reaches core
// functions that touch Python objects (console output, record conversion)
// calls this first thing in its init.
#pragma once

namespace velmora::core {

// state: the calling module's nanobind::detail::internals.
void adopt_nanobind_state(void* state);

}  // namespace velmora::core
