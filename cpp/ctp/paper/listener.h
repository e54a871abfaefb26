// A listening TCP socket on 127.0.0.1 that accepts connections and closes
// them at once: a front that can be probed with real connects.
#pragma once

#include <atomic>
#include <thread>

namespace velmora::ctp::paper {

class Listener {
 public:
  // port 0: the system chooses a free port. Throws std::runtime_error when
  // the socket cannot be opened.
  explicit Listener(int port);
  ~Listener() { close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }
  void close();

 private:
  void run();
  int fd_ = -1;
  int wake_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace velmora::ctp::paper
