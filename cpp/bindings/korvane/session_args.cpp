/*
 * Turns the positional arguments of a session constructor into the C++ SessionArgs. A constructor
 * calls check_call first, since the later reads index the argument tuple by the places in
 * ArgPlaces. read_identity then fills the credentials and fronts and looks up the broker preset,
 * and read_place fills the production flag, the folders and the shared Python objects. Conversion
 * errors surface as Python exceptions that name the parameter.
 */
#include "bindings/korvane/session_args.h"

#include <nanobind/stl/string.h>

#include <string>
#include <utility>

#include "core/py_text.h"

namespace nb = nanobind;

namespace velmora::bindings {

// The number 0 and False are not empty, so text gives "0" and "False" for them. An empty dict or
// empty bytes does not count as empty either.
bool is_empty(nb::handle h) {
  if (h.is_none()) return true;
  if (nb::isinstance<nb::str>(h) || nb::isinstance<nb::list>(h) || nb::isinstance<nb::tuple>(h))
    return nb::len(h) == 0;
  return false;
}

std::string text(nb::handle h, const char* name) {
  return is_empty(h) ? "" : core::py_text(nb::str(h), name);
}

// Compares identity, not truth: 1 equals True in Python but still gives nullopt here.
std::optional<bool> production_mode(nb::handle h) {
  if (h.is(Py_True)) return true;
  if (h.is(Py_False)) return false;
  return std::nullopt;
}

std::vector<std::string> front_list(nb::handle h, const char* name) {
  std::vector<std::string> out;
  if (is_empty(h)) return out;
  // A str is itself iterable, so it must be taken before the loop below, which would split "tcp"
  // into "t", "c" and "p".
  if (nb::isinstance<nb::str>(h)) {
    out.push_back(core::py_text(h, name));
    return out;
  }
  // Bytes iterate as numbers, which would be refused as addresses "116", "99", ...
  const bool bytes = PyBytes_Check(h.ptr()) || PyByteArray_Check(h.ptr());
  // For bytes the iterator is left invalid on purpose, which sends them to the same TypeError as a
  // value that cannot be iterated.
  nb::object items = bytes ? nb::object() : nb::steal(PyObject_GetIter(h.ptr()));
  if (!items.is_valid()) {
    // Only a TypeError means "not iterable"; another exception raised by the object's own __iter__
    // goes to the caller unchanged. The bytes case has no Python error set, hence the test of
    // bytes first.
    if (!bytes && !PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
    PyErr_Clear();
    throw nb::type_error((std::string(name) + " must be a front address (text) or a list of them, "
                          "got " + Py_TYPE(h.ptr())->tp_name)
                             .c_str());
  }
  while (nb::object a = nb::steal(PyIter_Next(items.ptr())))
    out.push_back(core::py_text(nb::str(a), name));
  // PyIter_Next returns null both at the end and on failure, so only this check keeps a failed
  // iteration from passing as a short list.
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

// The handle is borrowed from the argument tuple; ref takes a reference of its own for what must
// outlive the call.
nb::handle at(const nb::args& a, std::size_t i) { return a[i]; }

linkwell::PyRef ref(nb::handle h) { return linkwell::PyRef(nb::borrow(h)); }

namespace {

std::optional<korvane::kernel::BrokerPreset> preset_of(nb::handle module, nb::handle BrokerID,
                                                     bool auth, bool fronts, FrontKind kind) {
  nb::object table = module.attr("BrokerID_Account");
  // This is Python's "in" on the caller's own object, not on its text: the number 12 does not find
  // a key "12". An unhashable BrokerID makes it return -1 with the error set.
  const int found = PySequence_Contains(table.ptr(), BrokerID.ptr());
  if (found < 0) throw nb::python_error();
  if (!found) return std::nullopt;
  nb::object preset = table[BrokerID];
  korvane::kernel::BrokerPreset p;
  p.BrokerID = text(preset["BrokerID"], "BrokerID");
  // A preset without an AuthCode key raises KeyError only if the caller left AuthCode empty; the
  // front lists below follow the same rule.
  if (auth) p.AuthCode = text(preset["AuthCode"], "AuthCode");
  if (fronts && kind == FrontKind::Trade)
    p.TradeFrontAddr = front_list(preset["TradeFrontAddr"], "TradeFrontAddr");
  if (fronts && kind == FrontKind::Md)
    p.MdFrontAddr = front_list(preset["MdFrontAddr"], "MdFrontAddr");
  return p;
}

}  // namespace

void check_call(nb::handle self, const nb::args& a, const ArgPlaces& at) {
  if (a.size() != at.count)
    throw nb::type_error(
        (std::string(at.cls) + " takes " + std::to_string(at.count) + " parameters").c_str());
  // A second __init__ would construct a new C++ object over the live one.
  if (nb::inst_ready(self))
    throw nb::type_error((std::string(at.cls) + " is already initialised").c_str());
}

void read_identity(nb::handle module, const nb::args& a, const ArgPlaces& p,
                   korvane::kernel::SessionArgs& out) {
  using korvane::kernel::SessionArgs;
  struct Text {
    std::size_t place;
    std::string SessionArgs::*field;
    const char* name;
  };
  const Text texts[] = {{p.BrokerID, &SessionArgs::BrokerID, "BrokerID"},
                        {p.UserID, &SessionArgs::UserID, "UserID"},
                        {p.Password, &SessionArgs::Password, "Password"},
                        {p.AppID, &SessionArgs::AppID, "AppID"},
                        {p.AuthCode, &SessionArgs::AuthCode, "AuthCode"}};
  for (const Text& t : texts) out.*t.field = text(at(a, t.place), t.name);
  out.FrontAddr = front_list(at(a, p.FrontAddr),
                             p.fronts == FrontKind::Md ? "MdFrontAddr" : "TradeFrontAddr");
  // Must follow the reads above: whether out.AuthCode and out.FrontAddr came out empty decides
  // what is read from the preset.
  out.preset =
      preset_of(module, at(a, p.BrokerID), out.AuthCode.empty(), out.FrontAddr.empty(), p.fronts);
}

void read_place(const nb::args& a, const ArgPlaces& p, korvane::kernel::SessionArgs& out) {
  out.ProductionMode = production_mode(at(a, p.ProductionMode));
  out.s = text(at(a, p.s), "s");
  out.flowfile = text(at(a, p.flowfile), "flowfile");
  using korvane::kernel::SessionArgs;
  const std::pair<std::size_t, linkwell::PyRef SessionArgs::*> shared[] = {
      {p.FTDmaxsize, &SessionArgs::FTDmaxsize},
      {p.Notify, &SessionArgs::Notify},
      {p.Subscribequeue, &SessionArgs::Subscribequeue},
      {p.quote_queue, &SessionArgs::quote_queue}};
  for (const auto& [i, field] : shared) out.*field = ref(at(a, i));
}

}  // namespace velmora::bindings
