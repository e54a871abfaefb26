#include "core/py_text.h"

#include <nanobind/stl/string.h>

#include "core/record_py.h"

namespace velmora::core {

std::optional<std::string> utf8_of(nb::handle h) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(h.ptr(), &size);
  if (!text) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(text, static_cast<std::size_t>(size));
}

void not_text(const char* name) {
  throw nb::type_error((std::string(name) + " must be text").c_str());
}

std::string py_text(nb::handle h, const char* name, const char* what) {
  if (!PyUnicode_Check(h.ptr())) not_text(name);
  std::optional<std::string> text = utf8_of(h);
  if (!text)
    throw nb::value_error(
        (std::string(name) + " holds " + what + " UTF-8 cannot carry: " + text_form(h)).c_str());
  check_instrument_id(*text, name);
  return std::move(*text);
}

bool names_an_instrument(std::string_view name) {
  return name == "InstrumentID" || name == "CombInstrumentID";
}

void check_instrument_id(std::string_view text, const char* name) {
  if (text.find('\0') == std::string_view::npos || !names_an_instrument(name)) return;
  nb::str shown(text.data(), text.size());
  const std::string words = std::string(name) +
                            " holds a NUL character, which no instrument id has: " +
                            nb::cast<std::string>(nb::repr(shown));
  throw nb::value_error(words.c_str());
}

}  // namespace velmora::core
