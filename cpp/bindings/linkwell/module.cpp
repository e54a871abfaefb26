#include <nanobind/nanobind.h>

namespace nb = nanobind;

NB_MODULE(linkwell, m) { (void)m; }
