// Test access to the date-time field kind: a sample record with one through
// every form, and the value's own text forms, parsing and day differences.
#include "core/date_time.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>
#include <vector>

#include "bindings/coretest/from_dicts.h"
#include "bindings/coretest/sample_timed.h"
#include "core/record_csv.h"
#include "core/record_py.h"
#include "core/repr.h"

namespace nb = nanobind;
using namespace velmora;
using coretest::records;
using coretest::SampleTimed;

namespace {

core::DateTime read_datetime(nb::handle h) {
  core::DateTime v;
  core::from_python(h, v, "value");
  return v;
}

nb::list dicts_of(const std::vector<SampleTimed>& rows) {
  nb::list out;
  for (const SampleTimed& r : rows) out.append(core::to_dict(r));
  return out;
}

}  // namespace

void bind_date_time_test(nb::module_& m) {
  m.def("timed_to_dict",
        [](nb::handle d) { return core::to_dict(core::from_dict<SampleTimed>(d)); });
  m.def("timed_repr", [](nb::handle d) { return core::repr(core::from_dict<SampleTimed>(d)); });
  m.def("timed_to_json",
        [](nb::handle d) { return core::to_json(core::from_dict<SampleTimed>(d)); });
  m.def("timed_to_frame",
        [](nb::handle dicts) { return core::to_frame(records<SampleTimed>(dicts)); });
  m.def("timed_to_csv", [](nb::handle dicts) { return core::to_csv(records<SampleTimed>(dicts)); });
  m.def("timed_to_csv_row",
        [](nb::handle d) { return core::to_csv_row(core::from_dict<SampleTimed>(d)); });
  m.def("timed_from_frame",
        [](nb::handle frame) { return dicts_of(core::from_frame<SampleTimed>(frame)); });
  m.def("timed_from_csv",
        [](const std::string& text) { return dicts_of(core::from_csv<SampleTimed>(text)); });
  // (str, repr, CSV text) of a datetime, as the core writes them.
  m.def("datetime_forms", [](nb::handle v) {
    core::DateTime t = read_datetime(v);
    return nb::make_tuple(core::datetime_str(t), core::repr_value(t), core::polars_datetime(t));
  });
  m.def("datetime_parse",
        [](const std::string& text) { return core::to_python(core::DateTime::parse(text)); });
  m.def("datetime_of_parts", [](int year, int month, int day, int hour, int minute, int second,
                                int microsecond) {
    return core::to_python(core::DateTime(year, month, day, hour, minute, second, microsecond));
  });
  // ((a - b).days, a < b, a == b), by the core.
  m.def("datetime_compare", [](nb::handle a, nb::handle b) {
    core::DateTime x = read_datetime(a), y = read_datetime(b);
    return nb::make_tuple(core::diff_days(x, y), x < y, x == y);
  });
}
