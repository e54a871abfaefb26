// The connection side of a paper CTP API object, shared by the trader and the
// market-data API: registered fronts, the Spi, the callback thread, the
// current connection to a front and the automatic reconnection.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ctp/paper/callback_thread.h"

namespace velmora::ctp::paper {

class Exchange;
class Front;

template <class Spi>
class Client : public std::enable_shared_from_this<Client<Spi>> {
 public:
  using Callback = std::function<void(Spi&)>;

  explicit Client(const char* thread_name)
      : thread_(std::make_shared<CallbackThread>(thread_name)) {}

  void register_front(const std::string& address);
  void register_spi(Spi* spi);
  // Starts the callback thread and the first connection attempt.
  void init();
  // Disconnects; no callback comes afterwards.
  void release();
  void join() { thread_->join(); }

  // From the exchange, with its lock held.
  // Runs cb with the Spi, unless connection `session` has ended by then.
  void deliver(int session, Callback cb, double delay = 0.0);
  // The exchange ended connection `session`: tell the Spi and try again later.
  void dropped(int session, int reason);

  // The exchange session this client is connected to, or null.
  struct Link {
    std::shared_ptr<Exchange> exchange;
    std::shared_ptr<Front> front;
    int session = 0;
  };
  Link link();
  bool released() const { return released_; }

  // Trading day learnt at login, for GetTradingDay.
  std::string trading_day() {
    std::lock_guard lock(mu_);
    return trading_day_;
  }
  void set_trading_day(const std::string& day) {
    std::lock_guard lock(mu_);
    trading_day_ = day;
  }
  // Private-flow returns already delivered to this API object (resume mode).
  std::atomic<std::size_t> private_seen{0};
  // Resume mode of the private flow (THOST_TE_RESUME_TYPE).
  std::atomic<int> private_topic{1};

 private:
  void connect();
  void schedule_connect(double delay);

  std::shared_ptr<CallbackThread> thread_;
  std::mutex mu_;
  std::vector<std::string> fronts_;
  Spi* spi_ = nullptr;
  std::atomic<bool> released_{false};
  bool initialised_ = false;
  Link link_;
  // A connection the exchange ended before connect() had taken it as its link.
  int lost_session_ = 0;
  std::string trading_day_;
};

}  // namespace velmora::ctp::paper
