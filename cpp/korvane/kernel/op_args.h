// The arguments of the served operations as the request holds them, read by one rule whether a
// Python method or the request dispatcher hands them over, for every session class.
#pragma once

#include <optional>
#include <string>

#include "core/export.h"
#include "core/record_py.h"
#include "core/value.h"

namespace velmora::korvane::kernel {

// An instrument id: text; None stands for none given (every instrument). TypeError naming key
// for any other value.
VELMORA_API std::string instrument_text(const core::Value& v, const char* key = "InstrumentID");

// A text filter: "" for None (the filter is off), the text itself; none for any other value,
// which no record's text equals.
VELMORA_API std::optional<std::string> filter_text(const core::Value& v);

// A number (an int or a float); TypeError naming what for any other value.
VELMORA_API double number_of(const core::Value& v, const char* what);

// A value of type T named key: None reads as T's empty value; any other value as the record
// layer reads a field (TypeError or ValueError naming key).
template <class T>
T value_or_empty(const core::Value& v, const char* key) {
  T out{};
  if (!core::is_none(v)) core::read_value(v, out, key);
  return out;
}

}  // namespace velmora::korvane::kernel
