#include "ctp/paper/front.h"

#include <map>
#include <mutex>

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
  if (it != registry().end() && (it->second.expired() || it->second.lock().get() == this))
    registry().erase(it);
}

void register_front(const std::shared_ptr<Front>& front) {
  std::lock_guard lock(registry_mu);
  registry()[front->address()] = front;
}

std::shared_ptr<Front> find_front(const std::string& address) {
  std::lock_guard lock(registry_mu);
  auto it = registry().find(address);
  if (it == registry().end()) return nullptr;
  return it->second.lock();
}

}  // namespace velmora::ctp::paper
