#include "core/py_text.h"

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
  return std::move(*text);
}

}  // namespace velmora::core
