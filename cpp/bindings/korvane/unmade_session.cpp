/*
 * Tells whether an object of a session class still lacks its constructed C++ part, and words the
 * error for that case, with any failure to read a type's name cleared and shown as "?".
 */
#include "bindings/korvane/unmade_session.h"

#include <nanobind/nanobind.h>

namespace nb = nanobind;

namespace velmora::bindings {

namespace {

// The name of a type, as its __name__ reads; "?" where it cannot be told.
std::string type_name(PyObject* type) {
  nb::object name = nb::steal(PyType_GetName(reinterpret_cast<PyTypeObject*>(type)));
  if (!name.is_valid()) {
    PyErr_Clear();
    return "?";
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
  if (!text) {
    PyErr_Clear();
    return "?";
  }
  return std::string(text, static_cast<std::size_t>(size));
}

}  // namespace

bool session_unmade(PyObject* self, PyObject* cls) {
  // The type check comes first because inst_ready may only be asked of a nanobind instance; an
  // unrelated object gives false before that.
  const int is = PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(cls));
  return is && !nb::inst_ready(self);
}

std::string unmade_words(PyObject* self, PyObject* cls) {
  const std::string base = type_name(cls);
  return "the session is not made: " + base + ".__init__() has not run on this '" +
         type_name(reinterpret_cast<PyObject*>(Py_TYPE(self))) + "' object (a subclass's " +
         "__init__ calls it, as super().__init__(...))";
}

}  // namespace velmora::bindings
