#include "core/front_address.h"

namespace velmora::core {

namespace {

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

}  // namespace

std::optional<TcpFront> tcp_front(std::string_view addr) {
  constexpr std::string_view scheme = "tcp://";
  if (!addr.starts_with(scheme)) return std::nullopt;
  addr.remove_prefix(scheme.size());
  // Splits at the first colon; a second one would land in the port and be refused as a non-digit.
  const auto colon = addr.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view host = addr.substr(0, colon), port = addr.substr(colon + 1);
  for (char c : host)
    if (!host_char(c)) return std::nullopt;
  if (port.empty()) return std::nullopt;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested at each digit, so a long run of digits cannot overflow value.
    if (value > 65535) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return TcpFront{std::string(host), static_cast<int>(value)};
}

}  // namespace velmora::core
