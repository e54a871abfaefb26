/*
 * Reads loosely typed request values as text or numbers; the readers differ in how they treat a
 * wrong type: two raise an error, while the filter reader reports it as nullopt.
 */
#include "korvane/kernel/op_args.h"

#include <nanobind/nanobind.h>

#include "core/py_text.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

std::string instrument_text(const core::Value& v, const char* key) {
  if (core::is_none(v)) return {};
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  core::not_text(key);
}

std::optional<std::string> filter_text(const core::Value& v) {
  if (core::is_none(v)) return std::string();
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

double number_of(const core::Value& v, const char* what) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  // Widened to double: 3 reads as 3.0, and integers beyond 2^53 may be rounded.
  if (const long long* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
  throw nb::type_error(what);
}

}  // namespace velmora::korvane::kernel
