/*
 * Accepts TCP connections on the loopback address and closes each at once, so a connect succeeds
 * though no data is exchanged. The constructor opens the descriptors and starts a thread in run(),
 * which sleeps in poll() on the listening socket and an eventfd. close() writes to the eventfd,
 * joins the thread and only then closes the descriptors, so the thread does not poll a number the
 * system may have given to another file.
 */
#include "ctp/paper/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/settings.h"

namespace velmora::ctp::paper {

Listener::Listener(int port) {
  // close() wakes the accepting thread through this counter, so the thread
  // waits without a period and close() never waits for one.
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    // The text is copied first, because ::close may change errno.
    std::string err = std::strerror(errno);
    ::close(wake_fd_);
    throw std::runtime_error("socket: " + err);
  }
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The range is tested before bind because the cast above wraps: 65536 would become port 0 and
  // bind to some free port.
  if (port < 0 || port > 65535 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd_, 64) < 0) {
    std::string err = port < 0 || port > 65535 ? "port out of range" : std::strerror(errno);
    ::close(fd_);
    ::close(wake_fd_);
    fd_ = wake_fd_ = -1;
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + err);
  }
  // With port 0 the system has chosen the number, so it is read back from the bound socket.
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
}

void Listener::close() {
  if (closing_.exchange(true)) return;
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  fd_ = wake_fd_ = -1;
}

void Listener::run() {
  while (!closing_) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(p, 2, -1) <= 0) continue;  // EINTR
    // The counter is not read back, so it stays readable and a close during an accept is still
    // noticed here.
    if (p[1].revents) break;
    if (p[0].revents & POLLIN) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        ::close(c);
      } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The connection stays pending and the socket readable: pause instead of spinning
        // until a descriptor is free again (a close still wakes the pause).
        pollfd w = {wake_fd_, POLLIN, 0};
        const int ms = static_cast<int>(core::settings().paper_accept_backoff * 1000.0);
        // The setting is in seconds: 0.05 waits 50 ms. Anything under 1 ms becomes 1, as a zero
        // timeout would not pause at all.
        if (::poll(&w, 1, ms < 1 ? 1 : ms) > 0) break;
      }
    }
  }
}

}  // namespace velmora::ctp::paper
