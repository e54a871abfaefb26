// The Python classes of the CTP records, in the four parts of ctp/records/all.h, each part
// compiled in a unit of its own (records_<n>.cpp), in the order of the list.
#pragma once

#include <nanobind/nanobind.h>

namespace velmora::bindings {

void bind_records_1(nanobind::module_& m);
void bind_records_2(nanobind::module_& m);
void bind_records_3(nanobind::module_& m);
void bind_records_4(nanobind::module_& m);

}  // namespace velmora::bindings
