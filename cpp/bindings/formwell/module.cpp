// The record module: six record types with one shared body (formwell/record.h).
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "core/python_attach.h"
#include "formwell/record.h"

namespace nb = nanobind;
using namespace velmora::formwell;

namespace {

// The record behind any of the six types, or nullptr for another object.
template <class... Types>
const Record* record_of(nb::handle h) {
  // The fold tries the types in the order given and stops testing once one matches, as found is
  // then no longer null.
  const Record* found = nullptr;
  ((found == nullptr && nb::isinstance<Types>(h) ? (found = nb::inst_ptr<Types>(h)) : found), ...);
  return found;
}

// Has to list the same types the module binds: a record type left out here would reach update as
// an ordinary mapping.
const Record* any_record(nb::handle h) {
  return record_of<Order, Trade, Position, InstrumentProperty, Quote, Account>(h);
}

// A record's fields can hold the record itself (or a dict holding it): let the
// garbage collector see them.
template <class T>
int traverse(PyObject* self, visitproc visit, void* arg) {
  // An instance of a heap type holds a reference to its type, so the collector must be shown that
  // one too.
  Py_VISIT(Py_TYPE(self));
  // The collector can reach an object whose __init__ has not run yet; there is no C++ record to
  // look into then.
  if (!nb::inst_ready(self)) return 0;
  Py_VISIT(nb::inst_ptr<T>(self)->fields().ptr());
  return 0;
}

// Breaks a cycle by emptying the dict in place.
template <class T>
int clear(PyObject* self) {
  if (nb::inst_ready(self)) nb::inst_ptr<T>(self)->fields().clear();
  return 0;
}

template <class T>
void bind_record(nb::module_& m, const char* name, const char* doc) {
  // Static, so that each record type has its own table, holding its own traverse and clear.
  static PyType_Slot slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(traverse<T>)},
                                {Py_tp_clear, reinterpret_cast<void*>(clear<T>)},
                                {0, nullptr}};
  // An owned copy for the __repr__ lambda, which is called long after this function has returned.
  const std::string type_name = name;
  nb::class_<T>(m, name, doc, nb::type_slots(slots))
      .def(nb::init<>())
      .def(
          "update",
          [](T& self, nb::args sources, nb::kwargs fields) -> T& {
            // Checked before anything is copied, so a refused call leaves the record as it was.
            if (nb::len(sources) > 1) {
              throw nb::type_error("update takes at most one record or mapping");
            }
            for (nb::handle source : sources) {
              if (const Record* other = any_record(source)) {
                self.update(*other);
              } else {
                self.update(source);
              }
            }
            // Keywords go in last and win over the source: update({"a": 1}, a=2) leaves a at 2.
            self.update(fields);
            return self;
          },
          nb::rv_policy::reference,
          "update(record_or_mapping=None, **fields): copies every key and value in, new keys "
          "included, and returns the record itself.")
      .def("to_dict", &T::to_dict, "A new plain dict of all fields.")
      .def("__getitem__", &T::get)
      .def("__setitem__", &T::set)
      .def("__contains__", &T::contains)
      .def("__len__", &T::size)
      .def("__iter__", [](const T& self) { return nb::iter(self.fields()); })
      .def("__repr__",
           [type_name](const T& self) {
             // A record that holds itself still ends, because Python's dict repr cuts recursion:
             // Order({'me': Order({...})}).
             return type_name + "(" + nb::cast<std::string>(nb::repr(self.fields())) + ")";
           })
      .def("__copy__",
           [](const T& self) {
             // The result is the bound type itself, even when the object copied belongs to a
             // Python subclass.
             T copy;
             copy.update(self);
             return copy;
           })
      .def("__deepcopy__", [](const T& self, nb::handle memo) {
        // The caller's memo is passed on, as it is where Python's deepcopy keeps track of objects
        // already copied.
        T copy;
        copy.update(self.deep_fields(memo));
        return copy;
      });
}

}  // namespace

NB_MODULE(formwell, m) {
  velmora::core::attach_python();
  bind_record<Order>(m, "Order", "An order record.");
  bind_record<Trade>(m, "Trade", "A trade record.");
  bind_record<Position>(m, "Position", "A position record.");
  bind_record<InstrumentProperty>(m, "InstrumentProperty", "An instrument record.");
  bind_record<Quote>(m, "Quote", "A quote record.");
  bind_record<Account>(m, "Account", "A funds record.");
}
