#include <nanobind/nanobind.h>

namespace nb = nanobind;

NB_MODULE(thosttraderapi, m) { (void)m; }
