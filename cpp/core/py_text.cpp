/*
 * Checks Python values before their text goes on as UTF-8, and raises a TypeError or ValueError
 * with the argument's name for those that do not fit. utf8_of() is the test the others build on:
 * refuse_uncarried() applies it throughout nested containers, while py_text() and
 * refuse_unsendable_value() add the NUL check for instrument ids.
 */
#include "core/py_text.h"

#include <nanobind/stl/string.h>

#include <unordered_set>

#include "core/record_py.h"
#include "core/text.h"

namespace velmora::core {

std::optional<std::string> utf8_of(nb::handle h) {
  Py_ssize_t size = 0;
  // The length comes back separately, so a NUL inside the text is kept for refuse_nul() to find.
  const char* text = PyUnicode_AsUTF8AndSize(h.ptr(), &size);
  if (!text) {
    // Left pending, the exception would surface in a later, unrelated Python call.
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(text, static_cast<std::size_t>(size));
}

void not_text(const char* name) {
  throw nb::type_error((std::string(name) + " must be text").c_str());
}

namespace {

[[noreturn]] void cannot_carry(nb::handle h, const char* name, const char* what) {
  throw nb::value_error(
      (std::string(name) + " holds " + what + " UTF-8 cannot carry: " + text_form(h)).c_str());
}

// seen: the containers walked so far, each once however often it is held.
void refuse_within(nb::handle h, const char* name, int depth,
                   std::unordered_set<PyObject*>& seen) {
  // Comes before the depth test, so text held directly by the deepest container walked is still
  // checked.
  if (PyUnicode_Check(h.ptr())) {
    if (!utf8_of(h)) cannot_carry(h, name, "text");
    return;
  }
  // Deeper than any request's values go.
  if (depth == 0) return;
  const bool dict = PyDict_Check(h.ptr());
  if (!dict && !PyList_Check(h.ptr()) && !PyTuple_Check(h.ptr()) && !PyAnySet_Check(h.ptr()))
    return;
  // Marked before its items are walked, so a list that contains itself ends the recursion here.
  if (!seen.insert(h.ptr()).second) return;
  if (dict) {
    for (nb::handle kv : detail::dict_items(h)) {
      nb::handle k = PyTuple_GET_ITEM(kv.ptr(), 0);
      // Tested here so that the message says "a key"; the call below covers a tuple used as a key,
      // whose inner text is reported as "text".
      if (PyUnicode_Check(k.ptr()) && !utf8_of(k)) cannot_carry(k, name, "a key");
      refuse_within(k, name, depth - 1, seen);
      refuse_within(PyTuple_GET_ITEM(kv.ptr(), 1), name, depth - 1, seen);
    }
    return;
  }
  // A copy: nothing the walk meets can change what is walked.
  nb::object items = nb::steal(PySequence_List(h.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  for (nb::handle item : nb::borrow<nb::list>(items)) refuse_within(item, name, depth - 1, seen);
}

}  // namespace

void refuse_uncarried(nb::handle h, const char* name) {
  std::unordered_set<PyObject*> seen;
  refuse_within(h, name, 32, seen);
}

void refuse_unsendable_value(nb::handle value, const char* key) {
  refuse_uncarried(value, key);
  if (!names_an_instrument(key)) return;
  PyObject* v = value.ptr();
  if (PyUnicode_Check(v)) {
    // The dereference relies on refuse_uncarried() above having thrown for text without a UTF-8
    // form.
    check_instrument_id(*utf8_of(value), key);
    return;
  }
  // bool is a subclass of int in Python, so PyLong_Check alone would let True pass as a number.
  if (v == Py_None || (PyLong_Check(v) && !PyBool_Check(v))) return;
  const std::string words = std::string(key) + ": text expected, got " + text_form(nb::repr(value));
  throw nb::value_error(words.c_str());
}

std::string py_text(nb::handle h, const char* name, const char* what) {
  if (!PyUnicode_Check(h.ptr())) not_text(name);
  std::optional<std::string> text = utf8_of(h);
  if (!text) cannot_carry(h, name, what);
  check_instrument_id(*text, name);
  return std::move(*text);
}

// An exact, case-sensitive match: under another name the NUL check is skipped and
// refuse_unsendable_value() accepts values that are not text.
bool names_an_instrument(std::string_view name) {
  return name == "InstrumentID" || name == "CombInstrumentID" || name == "LegInstrumentID";
}

void refuse_nul(std::string_view text, const char* name, const char* which) {
  if (text.find('\0') == std::string_view::npos) return;
  // Shown as repr() shows it, without the interpreter: the request engine checks without the GIL.
  const std::string words =
      std::string(name) + " holds a NUL character, which no " + which + " has: " + repr_str(text);
  throw nb::value_error(words.c_str());
}

void check_instrument_id(std::string_view text, const char* name) {
  if (names_an_instrument(name)) refuse_nul(text, name, "instrument id");
}

}  // namespace velmora::core
