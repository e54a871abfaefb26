#include <nanobind/nanobind.h>

namespace nb = nanobind;

NB_MODULE(thostmduserapi, m) { (void)m; }
