// Test access to the nested field kinds of the record layer and to named values: a sample
// record through every form, and the one set of value rules from Python and from C++.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>
#include <vector>

#include "bindings/coretest/sample.h"
#include "bindings/coretest/sample_nested.h"
#include "core/any_record_ops.h"
#include "core/record_csv.h"
#include "core/record_py.h"
#include "core/repr.h"

namespace nb = nanobind;
using namespace velmora;
using coretest::Sample;
using coretest::SampleLeg;
using coretest::SampleNested;

namespace {

// The sample read from a dict; "rsp", when given, is a Sample dict held as a record of any type.
SampleNested nested_from(nb::handle d) {
  // The Python copy() is shallow and gives a new dict, so taking "rsp" out below leaves the
  // caller's dict as it was. The same dict can then be passed to several hooks in turn.
  nb::dict copy = nb::cast<nb::dict>(nb::handle(d).attr("copy")());
  nb::object rsp;
  if (copy.contains("rsp")) {
    rsp = copy["rsp"];
    // Taken out before from_dict runs, so the SampleNested reader never meets the raw dict under
    // this key. The object in rsp holds its own reference and outlives the removal.
    PyDict_DelItemString(copy.ptr(), "rsp");
  }
  SampleNested r = core::from_dict<SampleNested>(copy);
  // A missing "rsp" (rsp is not valid) and an explicit None end the same way: r.rsp stays as
  // from_dict left it.
  if (rsp.is_valid() && !rsp.is_none()) {
    Sample s = core::from_dict<Sample>(rsp);
    r.rsp = core::AnyRecord::of(&s);
  }
  return r;
}

// Accepts any Python iterable and keeps its order; an empty one gives an empty vector. If one row
// cannot be read, the exception ends the whole call and no partial result comes back.
std::vector<SampleNested> nested_rows(nb::handle dicts) {
  std::vector<SampleNested> out;
  for (nb::handle d : dicts) out.push_back(nested_from(d));
  return out;
}

// The Python value read into a field of type T through a named value, as Python sees the field.
template <class T>
nb::object through_value(nb::handle v) {
  // Two steps, Python to core::Value and then Value to T, where through_python goes to T directly.
  // Running both on the same input shows whether the two routes agree; "x" stands in as the field
  // name in each.
  core::Value value;
  core::from_python(v, value, "x");
  T out{};
  core::read_value(value, out, "x");
  return core::to_python(out);
}

template <class T>
nb::object through_python(nb::handle v) {
  T out{};
  core::from_python(v, out, "x");
  return core::to_python(out);
}

// The name picks the C++ type, not the Python one: "float" reads a double and "long" a long long.
// With a 32-bit int, 3000000000 is therefore out of range for "int" but fits "long". Names are
// matched exactly.
nb::object read_as(const std::string& type, nb::handle v, bool via_value) {
  if (type == "str")
    return via_value ? through_value<std::string>(v) : through_python<std::string>(v);
  if (type == "char") return via_value ? through_value<char>(v) : through_python<char>(v);
  if (type == "int") return via_value ? through_value<int>(v) : through_python<int>(v);
  if (type == "long") return via_value ? through_value<long long>(v) : through_python<long long>(v);
  if (type == "float") return via_value ? through_value<double>(v) : through_python<double>(v);
  if (type == "bool") return via_value ? through_value<bool>(v) : through_python<bool>(v);
  if (type == "datetime")
    return via_value ? through_value<core::DateTime>(v) : through_python<core::DateTime>(v);
  // Reaches Python as a ValueError.
  throw nb::value_error("unknown type");
}

}  // namespace

void bind_nested(nb::module_& m) {
  m.def("nested_to_dict", [](nb::handle d) { return core::to_dict(nested_from(d)); });
  m.def("nested_repr", [](nb::handle d) { return core::repr(nested_from(d)); });
  m.def(
      "nested_to_json",
      [](nb::handle d, bool ensure_ascii) { return core::to_json(nested_from(d), ensure_ascii); },
      nb::arg("d"), nb::arg("ensure_ascii") = true);
  m.def("nested_to_frame", [](nb::handle dicts) { return core::to_frame(nested_rows(dicts)); });
  m.def("nested_to_csv_row", [](nb::handle d) { return core::to_csv_row(nested_from(d)); });
  m.def("nested_to_csv", [](nb::handle dicts) { return core::to_csv(nested_rows(dicts)); });
  m.def("nested_from_frame", [](nb::handle frame) {
    nb::list out;
    for (const SampleNested& r : core::from_frame<SampleNested>(frame))
      out.append(core::to_dict(r));
    return out;
  });
  m.def("leg_to_dict", [](nb::handle d) { return core::to_dict(core::from_dict<SampleLeg>(d)); });
  // One NamedValues is built and then written in three forms, so the tuple's parts describe the
  // same values. as_text chooses what happens to a value that does not fit: text when true,
  // refusal when false.
  m.def("named_values", [](nb::handle d, bool as_text) {
    core::NamedValues v =
        core::named_values_from_python(d, as_text ? core::Unfit::AsText : core::Unfit::Refuse);
    return nb::make_tuple(core::to_python(v), core::repr_value(v), core::json_value(v, false));
  }, nb::arg("d"), nb::arg("as_text") = false);
  m.def("named_values_to_sample", [](nb::handle d, bool skip_unfit) {
    Sample s;
    core::from_values(core::named_values_from_python(d), s, skip_unfit, {"Volume"});
    return core::to_dict(s);
  }, nb::arg("d"), nb::arg("skip_unfit") = false);
  m.def("read_as", &read_as, nb::arg("type"), nb::arg("value"), nb::arg("via_value"));
}
