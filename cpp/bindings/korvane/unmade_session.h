// An object of a session class whose session is not made: a user's subclass whose __init__ has
// not called the session class's own (or not yet). Its operations and the session's attributes
// say so, rather than fail as for an object of another type.
#pragma once

#include <Python.h>

#include <string>

namespace velmora::bindings {

// True when self is an object of the session class `cls` (a subclass's included) whose session
// is not made. GIL held.
bool session_unmade(PyObject* self, PyObject* cls);

// "the session is not made: TraderApi.__init__() has not run on this 'Mine' object", for self of
// the session class cls. GIL held.
std::string unmade_words(PyObject* self, PyObject* cls);

}  // namespace velmora::bindings
