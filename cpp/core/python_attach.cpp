/*
 * Hands a module's nanobind state to the core library; once set, later calls change nothing.
 */
#include "core/python_attach.h"

namespace velmora::core {

void attach_python_state(nanobind::detail::nb_internals* state) noexcept {
  if (nanobind::detail::internals) return;
  nanobind::detail::init_singletons();
  nanobind::detail::internals = state;
}

}  // namespace velmora::core
