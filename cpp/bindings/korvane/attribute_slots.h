// A session's state as Python attributes through the type's attribute slots,
// so that the class body holds operations only: a name not found the usual
// way is looked up in the session's table of getters; a name in its table of
// setters is written through it; a name with a getter and no setter refuses
// the write, as a read-only property does (the instance's own copy would hide
// the session's). Shared by the session classes and served to their Python
// subclasses' objects as well: a subclass's own names, found the usual way,
// come first. A read or write of a book waits for another thread's hold of
// data_lock no longer than a query waits for its answer; then it raises
// TimeoutError with words that say so. Before the session is made (a
// subclass's __init__ before the class's own), a read or write of the
// session's names raises AttributeError saying so.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bindings/korvane/unmade_session.h"
#include "core/reentrant_mutex.h"
#include "korvane/kernel/lock_wait.h"
#include "linkwell/py_ref.h"

namespace velmora::bindings {

namespace nb = nanobind;

template <class S>
using AttrGetter = std::function<nb::object(S&, nb::handle self)>;
template <class S>
using AttrSetter = std::function<void(S&, nb::handle value)>;

// The UTF-8 text of an attribute's name; null for a name UTF-8 cannot carry (a lone surrogate)
// or one holding a NUL, whose C text would stop at a prefix: no getter or setter has either. The
// error the caller had set, if any, is left as it was.
inline const char* attribute_key(PyObject* name) {
  PyObject* kept = PyErr_GetRaisedException();
  Py_ssize_t size = 0;
  const char* key = PyUnicode_AsUTF8AndSize(name, &size);
  if (!key) PyErr_Clear();
  PyErr_SetRaisedException(kept);
  if (key && std::char_traits<char>::length(key) != static_cast<std::size_t>(size)) return nullptr;
  return key;
}

// True when the object's class, a user's subclass, has a descriptor of its own that sets name
// (a property, say): the subclass's own attribute is served as it reads, not the session's.
inline bool own_data_descriptor(PyObject* self, PyObject* name) {
  PyObject* found = _PyType_Lookup(Py_TYPE(self), name);  // borrowed; sets no error
  return found && Py_TYPE(found)->tp_descr_set;
}

template <class S, const std::map<std::string, AttrGetter<S>>& (*Getters)()>
PyObject* get_session_attribute(PyObject* self, PyObject* name) {
  PyObject* found = PyObject_GenericGetAttr(self, name);
  if (found || !PyErr_ExceptionMatches(PyExc_AttributeError)) return found;
  if (!PyUnicode_Check(name)) return nullptr;
  const char* key = attribute_key(name);
  if (!key) return nullptr;
  auto it = Getters().find(key);
  if (it == Getters().end()) return nullptr;
  PyErr_Clear();
  if (!nb::inst_ready(self)) {
    const std::string words = unmade_words(self, nb::type<S>().ptr());
    nb::object cls = nb::steal(PyType_GetName(Py_TYPE(self)));
    if (!cls.is_valid()) return nullptr;
    PyErr_Format(PyExc_AttributeError, "'%U' object has no attribute '%s': %s", cls.ptr(), key,
                 words.c_str());
    return nullptr;
  }
  try {
    return korvane::kernel::with_lock_wait_bound(key, [&] {
             return it->second(*nb::inst_ptr<S>(self), self);
           }).release().ptr();
  } catch (const core::LockWaitExpired& e) {
    PyErr_SetString(PyExc_TimeoutError, korvane::kernel::lock_wait_words(e).c_str());
  } catch (nb::python_error& e) {
    e.restore();
  } catch (const nb::builtin_exception& e) {
    PyErr_SetString(PyExc_AttributeError, e.what());
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  }
  return nullptr;
}

template <class S, const std::map<std::string, AttrGetter<S>>& (*Getters)(),
          const std::map<std::string, AttrSetter<S>>& (*Setters)()>
int set_session_attribute(PyObject* self, PyObject* name, PyObject* value) {
  const char* key = PyUnicode_Check(name) && !own_data_descriptor(self, name)
                        ? attribute_key(name)
                        : nullptr;
  if (key) {
    if (Getters().contains(key) && !Setters().contains(key)) {
      nb::object cls = nb::steal(PyType_GetName(Py_TYPE(self)));
      if (!cls.is_valid()) return -1;
      PyErr_Format(PyExc_AttributeError, "property '%s' of '%U' object has no %s", key,
                   cls.ptr(), value ? "setter" : "deleter");
      return -1;
    }
    // Kept in the object's own dict, it would hide the session's for good once the session is
    // made, while writes went to the session.
    if (value && !nb::inst_ready(self) && Setters().contains(key)) {
      const std::string words = unmade_words(self, nb::type<S>().ptr());
      PyErr_Format(PyExc_AttributeError, "cannot set '%s': %s", key, words.c_str());
      return -1;
    }
  }
  if (value && nb::inst_ready(self) && key) {
    auto it = Setters().find(key);
    if (it != Setters().end()) {
      try {
        korvane::kernel::with_lock_wait_bound(
            key, [&] { it->second(*nb::inst_ptr<S>(self), value); });
        return 0;
      } catch (const core::LockWaitExpired& e) {
        PyErr_SetString(PyExc_TimeoutError, korvane::kernel::lock_wait_words(e).c_str());
      } catch (nb::python_error& e) {
        e.restore();
      } catch (const std::exception& e) {
        PyErr_SetString(PyExc_TypeError, e.what());
      }
      return -1;
    }
  }
  return PyObject_GenericSetAttr(self, name, value);
}

// The two slots, given to the class as it is made (nb::type_slots). Python then writes them into
// the class as its __getattribute__, __setattr__ and __delattr__, which a subclass made in Python
// inherits; slots set on the class afterwards would be overlooked there, and the subclass's
// objects served by object's.
template <class S, const std::map<std::string, AttrGetter<S>>& (*Getters)(),
          const std::map<std::string, AttrSetter<S>>& (*Setters)()>
const PyType_Slot* attribute_slots() {
  static const PyType_Slot slots[] = {
      {Py_tp_getattro, reinterpret_cast<void*>(&get_session_attribute<S, Getters>)},
      {Py_tp_setattro, reinterpret_cast<void*>(&set_session_attribute<S, Getters, Setters>)},
      {0, nullptr}};
  return slots;
}

// Sets an attribute a session keeps on its object for the caller, which nothing of the session
// reads back, unless the object's class, a user's subclass, defines that name itself: the
// subclass's own comes first, as it does over the table's names. GIL held.
inline void set_plain_attribute(nb::handle self, const char* name, nb::handle value) {
  nb::str key(name);
  if (_PyType_Lookup(Py_TYPE(self.ptr()), key.ptr())) return;  // borrowed; sets no error
  nb::setattr(self, key, value);
}

// Getters of a session's plain members, each under its attribute name: a text, a Python object
// the caller gave, or one of its channels or workers (AttributeError while it has none).
template <class S>
void add_members(std::map<std::string, AttrGetter<S>>& t,
                 std::initializer_list<std::pair<const char*, std::string S::*>> texts) {
  for (const auto& [name, m] : texts) t[name] = [m](S& a, nb::handle) { return nb::cast(a.*m); };
}
template <class S>
void add_members(std::map<std::string, AttrGetter<S>>& t,
                 std::initializer_list<std::pair<const char*, linkwell::PyRef S::*>> objects) {
  for (const auto& [name, m] : objects) t[name] = [m](S& a, nb::handle) { return (a.*m).get(); };
}
template <class S, class P>
void add_members(std::map<std::string, AttrGetter<S>>& t,
                 std::initializer_list<std::pair<const char*, std::shared_ptr<P> S::*>> shared) {
  for (const auto& [name, m] : shared)
    t[name] = [m, name](S& a, nb::handle) {
      if (!(a.*m)) throw nb::attribute_error(name);
      return nb::cast(a.*m);
    };
}

}  // namespace velmora::bindings
