#include <nanobind/nanobind.h>

namespace nb = nanobind;

NB_MODULE(formwell, m) { (void)m; }
