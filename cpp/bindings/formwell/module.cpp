#include <nanobind/nanobind.h>

#include "core/python_attach.h"

namespace nb = nanobind;

NB_MODULE(formwell, m) {
  (void)m;
  velmora::core::attach_python();
}
