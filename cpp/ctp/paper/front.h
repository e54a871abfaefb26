// A front of the paper exchange: an address "tcp://127.0.0.1:<port>" with a
// real listening socket, registered so that API objects find it by address.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ctp/paper/listener.h"

namespace velmora::ctp::paper {

class Exchange;

enum class FrontKind { trader, md };

class Front {
 public:
  Front(FrontKind kind, int port, std::weak_ptr<Exchange> exchange);
  ~Front();

  FrontKind kind() const { return kind_; }
  const std::string& address() const { return address_; }
  int port() const { return listener_.port(); }
  std::shared_ptr<Exchange> exchange() const { return exchange_.lock(); }
  // A front that is down refuses connections (its socket still listens).
  bool up() const { return up_; }
  void set_up(bool up) { up_ = up; }
  // Stops listening and leaves the registry.
  void close();

 private:
  FrontKind kind_;
  Listener listener_;
  std::string address_;
  std::weak_ptr<Exchange> exchange_;
  std::atomic<bool> up_{true};
  std::atomic<bool> closed_{false};
};

// The registry of open fronts by address.
void register_front(const std::shared_ptr<Front>& front);
// The open front at address: its own text, or "tcp://host:port" whose host resolves to the
// front's (a name such as "localhost"). Null for none.
std::shared_ptr<Front> find_front(const std::string& address);

}  // namespace velmora::ctp::paper
