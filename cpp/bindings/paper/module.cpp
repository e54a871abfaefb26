#include <nanobind/nanobind.h>

namespace nb = nanobind;

NB_MODULE(paper, m) { (void)m; }
