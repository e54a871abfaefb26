#include <nanobind/nanobind.h>

#include "bindings/korvane/foundation.h"
#include "bindings/korvane/roster.h"
#include "core/python_attach.h"

namespace nb = nanobind;

NB_MODULE(korvane, m) {
  velmora::core::attach_python();
  velmora::bindings::bind_front_probe(m);
  velmora::bindings::bind_session_classes(m);
}
