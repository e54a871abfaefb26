#include "core/nb_context.h"

#include <nanobind/nanobind.h>

namespace velmora::core {

void adopt_nanobind_state(void* state) {
  // All modules share one nanobind domain, so any module's state serves.
  if (nanobind::detail::internals == nullptr) {
    nanobind::detail::internals = static_cast<nanobind::detail::nb_internals*>(state);
  }
}

}  // namespace velmora::core
