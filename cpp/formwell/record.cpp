/*
 * Keeps a record's fields in one Python dict and passes reads, writes and merges on to it, so keys
 * follow dict rules for hashing, equality and order. A failed Python C call leaves its error
 * pending, and nb::python_error carries that error on as a C++ exception. Order and Account write
 * their starting fields through set, so a later update replaces those values without moving the
 * keys.
 */
#include "formwell/record.h"

#include <nanobind/stl/string.h>

#include <string>

namespace velmora::formwell {

nb::object Record::get(nb::handle key) const {
  // Null comes back both for a missing key and for a failed lookup, such as an unhashable key.
  // Only the missing key leaves no error pending, so KeyError is set for that case alone.
  PyObject* v = PyDict_GetItemWithError(fields_.ptr(), key.ptr());
  if (v == nullptr) {
    if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key.ptr());
    throw nb::python_error();
  }
  // The lookup lends the dict's own reference; borrow adds one, so the result survives a later
  // overwrite of the key.
  return nb::borrow(v);
}

void Record::set(nb::handle key, nb::handle value) { fields_[key] = value; }

bool Record::contains(nb::handle key) const { return fields_.contains(key); }

size_t Record::size() const { return nb::len(fields_); }

void Record::update(const Record& other) {
  if (PyDict_Update(fields_.ptr(), other.fields_.ptr()) != 0) throw nb::python_error();
}

void Record::update(nb::handle mapping) {
  if (PyDict_Check(mapping.ptr())) {
    if (PyDict_Update(fields_.ptr(), mapping.ptr()) != 0) throw nb::python_error();
    return;
  }
  if (!nb::hasattr(mapping, "items")) {
    throw nb::type_error(("a record takes the fields of a record or a mapping, not " +
                          nb::cast<std::string>(nb::type_name(mapping.type())))
                             .c_str());
  }
  // items() of a mapping that is not a dict may hand out any kind of pair: each is checked
  // before it is read.
  constexpr const char* kNoPair = "a record takes its fields as (key, value) pairs";
  for (nb::handle item : mapping.attr("items")()) {
    // Any iterable is accepted as a pair and read as a list or tuple, so the text "ab" gives key
    // "a" and value "b". Pairs stored before a bad one stay in the record.
    nb::object pair = nb::steal(PySequence_Fast(item.ptr(), kNoPair));
    if (!pair.is_valid()) throw nb::python_error();
    if (PySequence_Fast_GET_SIZE(pair.ptr()) != 2) throw nb::value_error(kNoPair);
    fields_[nb::handle(PySequence_Fast_GET_ITEM(pair.ptr(), 0))] =
        nb::handle(PySequence_Fast_GET_ITEM(pair.ptr(), 1));
  }
}

nb::dict Record::to_dict() const {
  // A shallow copy: the new dict has its own keys, but its values are the same objects as the
  // record's.
  PyObject* copy = PyDict_Copy(fields_.ptr());
  if (copy == nullptr) throw nb::python_error();
  return nb::steal<nb::dict>(copy);
}

nb::dict Record::deep_fields(nb::handle memo) const {
  nb::object deepcopy = nb::module_::import_("copy").attr("deepcopy");
  return nb::cast<nb::dict>(deepcopy(fields_, memo));
}

Order::Order() {
  set(nb::str("FrontID"), nb::int_(0));
  set(nb::str("SessionID"), nb::int_(0));
}

Account::Account() {
  for (const char* key : {"CashIn", "Commission", "FrozenMargin", "FrozenCommission",
                          "FrozenCash", "DeliveryMargin"}) {
    set(nb::str(key), nb::float_(0.0));
  }
}

}  // namespace velmora::formwell
