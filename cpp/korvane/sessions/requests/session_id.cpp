/*
 * Turns an id's text into an integer only when all of it parses: "12" becomes 12, "12a" stays
 * text.
 */
#include "korvane/sessions/requests/session_id.h"

#include <charconv>

namespace velmora::korvane::trader::requests {

core::Value id_value(const std::string& text) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (!text.empty() && ec == std::errc() && p == end) return v;
  return text;
}

}  // namespace velmora::korvane::trader::requests
