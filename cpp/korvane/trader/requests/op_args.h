// The arguments of the served operations as the request holds them, read by one rule whether a
// Python method or the request dispatcher hands them over.
#pragma once

#include <optional>
#include <string>

#include "core/export.h"
#include "core/value.h"

namespace velmora::korvane::trader::requests {

// An instrument id: text; None stands for none given (every instrument). TypeError naming key
// for any other value.
VELMORA_API std::string instrument_text(const core::Value& v, const char* key = "InstrumentID");

// A text filter: "" for None (the filter is off), the text itself; none for any other value,
// which no record's text equals.
VELMORA_API std::optional<std::string> filter_text(const core::Value& v);

// A number (an int or a float); TypeError naming what for any other value.
VELMORA_API double number_of(const core::Value& v, const char* what);

}  // namespace velmora::korvane::trader::requests
