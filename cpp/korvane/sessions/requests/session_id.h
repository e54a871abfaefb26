// The own session's front and session ids are held as text: the placeholder
// "vmtrd" until the first login, then the decimal digits of the integers the
// login answer gives, which the order keys ("FrontID_SessionID_OrderRef")
// join. Shown as a value (the session's attributes, a request dict, its log
// line, an order record) an id is that integer again, and before the first
// login the placeholder text.
#pragma once

#include <string>

#include "core/value.h"

namespace velmora::korvane::trader::requests {

inline constexpr const char* kNoSessionId = "vmtrd";

core::Value id_value(const std::string& text);

}  // namespace velmora::korvane::trader::requests
