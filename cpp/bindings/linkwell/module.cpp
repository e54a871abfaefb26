#include <nanobind/nanobind.h>

#include "core/python_attach.h"

namespace nb = nanobind;

NB_MODULE(linkwell, m) {
  (void)m;
  velmora::core::attach_python();
}
