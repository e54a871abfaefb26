#include <nanobind/nanobind.h>

namespace nb = nanobind;

NB_MODULE(korvane, m) { (void)m; }
