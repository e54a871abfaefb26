/*
 * Opens a front's listening socket and keeps a process-wide map from address text to front,
 * through which find_front() turns an address into a live object. A front enters the map only
 * through register_front(), after it has been built, and leaves it in close(), which the
 * destructor also calls. The map holds weak pointers, so it keeps no front alive, and one mutex
 * guards each access to it.
 */
#include "ctp/paper/front.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <map>
#include <mutex>
#include <optional>

#include "core/front_address.h"

namespace velmora::ctp::paper {

namespace {

std::mutex registry_mu;
std::map<std::string, std::weak_ptr<Front>>& registry() {
  static std::map<std::string, std::weak_ptr<Front>> fronts;
  return fronts;
}

}  // namespace

Front::Front(FrontKind kind, int port, std::weak_ptr<Exchange> exchange)
    : kind_(kind),
      listener_(port),
      address_("tcp://127.0.0.1:" + std::to_string(listener_.port())),
      exchange_(std::move(exchange)) {}

Front::~Front() { close(); }

void Front::close() {
  if (closed_.exchange(true)) return;
  up_ = false;
  listener_.close();
  std::lock_guard lock(registry_mu);
  auto it = registry().find(address_);
  // The same address may belong to another front by now, whose entry must stay. When the
  // destructor runs this, the front's own weak pointer has already expired, hence the first test.
  if (it != registry().end() && (it->second.expired() || it->second.lock().get() == this))
    registry().erase(it);
}

void register_front(const std::shared_ptr<Front>& front) {
  std::lock_guard lock(registry_mu);
  registry()[front->address()] = front;
}

std::shared_ptr<Front> find_front(const std::string& address) {
  auto registered = [](const std::string& a) -> std::shared_ptr<Front> {
    std::lock_guard lock(registry_mu);
    auto it = registry().find(a);
    if (it == registry().end()) return nullptr;
    return it->second.lock();
  };
  if (auto front = registered(address)) return front;
  // Another text of the same front, as a CTP API connects to it: a host name ("localhost"), a
  // port with leading zeros. The name is resolved outside the registry's lock.
  const std::optional<core::TcpFront> at = core::tcp_front(address);
  if (!at) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(at->host.c_str(), nullptr, &hints, &found) != 0) return nullptr;
  std::shared_ptr<Front> front;
  for (const addrinfo* ai = found; ai != nullptr && !front; ai = ai->ai_next) {
    char ip[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip)) continue;
    front = registered("tcp://" + std::string(ip) + ":" + std::to_string(at->port));
  }
  freeaddrinfo(found);
  return front;
}

}  // namespace velmora::ctp::paper
