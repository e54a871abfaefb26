// The one form of front address a session registers with its CTP API: "tcp://", a host (an IPv4
// address or a host name), ":" and a port number. The front probe reads looser texts (no scheme,
// spaces round the port), which the API then never connects to; a session checks this form
// first, and the paper exchange finds its fronts by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {

struct TcpFront {
  std::string host;
  int port = 0;
};

// The host and port of addr when it has the form; none otherwise: another scheme ("ssl://",
// "tcp6://") or none, a host that is empty or holds anything but letters, digits, '.', '-' and
// '_' (a space, a second ':', an IPv6 address), a port that is not decimal digits alone or lies
// outside 1..65535.
std::optional<TcpFront> tcp_front(std::string_view addr);

}  // namespace velmora::core
