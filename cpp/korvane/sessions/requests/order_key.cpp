/*
 * Cuts an order key at each "_", reads the first two parts as ints and keeps the third as text; a
 * key that does not fit raises ValueError.
 */
#include "korvane/sessions/requests/order_key.h"

#include <nanobind/nanobind.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

namespace {

int to_int(const std::string& part, const std::string& order_id) {
  // Python's int(): optional blanks around an optional sign and decimal digits.
  const char* b = part.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it: a stale ERANGE would refuse a good number.
  errno = 0;
  long v = std::strtol(b, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (part.empty() || end == b || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    throw nb::value_error(("order_id: invalid order key " + order_id).c_str());
  return static_cast<int>(v);
}

}  // namespace

OrderKey split_order_key(const std::string& order_id) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto pos = order_id.find('_', start);
    // For the last part pos is npos, so the count reaches past the end and substr takes the rest.
    parts.push_back(order_id.substr(start, pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  // "1_2_" passes with an empty OrderRef; "1_2_3_4" makes four parts and is refused.
  if (parts.size() != 3) throw nb::value_error(("order_id: invalid order key " + order_id).c_str());
  return {to_int(parts[0], order_id), to_int(parts[1], order_id), parts[2]};
}

}  // namespace velmora::korvane::trader::requests
