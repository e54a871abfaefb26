/*
 * Keeps one API object connected to a paper exchange and calls its Spi on a single callback
 * thread. init starts that thread and queues connect, which tries the registered fronts in order
 * and stores the link it gets; a failed round or a dropped link queues another try after the
 * reconnect interval. Answers pass through deliver, tagged with their session. The mutex guards
 * fronts, Spi pointer and link, and is let go before the Spi is called, so a callback may call the
 * client again. Release is final.
 */
#include "ctp/paper/client.h"

#include "core/settings.h"
#include "ctp/constants.h"
#include "ctp/paper/exchange.h"

namespace velmora::ctp::paper {

template <class Spi>
void Client<Spi>::register_front(const std::string& address) {
  std::lock_guard lock(mu_);
  fronts_.push_back(address);
}

template <class Spi>
void Client<Spi>::register_spi(Spi* spi) {
  std::lock_guard lock(mu_);
  spi_ = spi;
}

template <class Spi>
void Client<Spi>::init() {
  {
    std::lock_guard lock(mu_);
    if (initialised_ || released_) return;
    initialised_ = true;
  }
  thread_->start();
  schedule_connect(0.0);
}

template <class Spi>
void Client<Spi>::release() {
  // Only the first caller gets past. The flag is set before the lock is taken, so a connect under
  // way either sees it or has stored a link for the code below to end.
  if (released_.exchange(true)) return;
  Link old;
  {
    std::lock_guard lock(mu_);
    old = std::move(link_);
    link_ = {};
  }
  if (old.exchange) old.exchange->detach(old.session);
  thread_->stop();
}

template <class Spi>
typename Client<Spi>::Link Client<Spi>::link() {
  std::lock_guard lock(mu_);
  return link_;
}

template <class Spi>
void Client<Spi>::deliver(int session, Callback cb, double delay) {
  // A weak pointer, so that a queued callback does not keep the client alive.
  std::weak_ptr<Client> weak = this->shared_from_this();
  thread_->post(
      [weak, session, cb = std::move(cb)] {
        auto self = weak.lock();
        if (!self || self->released_) return;
        Spi* spi;
        {
          std::lock_guard lock(self->mu_);
          // Answers of a connection that has ended are lost with it.
          if (self->link_.session != session) return;
          spi = self->spi_;
        }
        if (spi) cb(*spi);
      },
      delay);
}

template <class Spi>
void Client<Spi>::dropped(int session, int reason) {
  {
    std::lock_guard lock(mu_);
    if (link_.session == session) {
      link_ = {};
    } else {
      // The drop can come before connect has stored its session; noting the number here makes
      // connect give that session up.
      lost_session_ = session;
    }
  }
  std::weak_ptr<Client> weak = this->shared_from_this();
  thread_->post([weak, reason] {
    auto self = weak.lock();
    if (!self || self->released_) return;
    Spi* spi;
    {
      std::lock_guard lock(self->mu_);
      spi = self->spi_;
    }
    if (spi) spi->OnFrontDisconnected(reason);
  });
  schedule_connect(core::settings().ctp_reconnect_interval);
}

template <class Spi>
void Client<Spi>::schedule_connect(double delay) {
  std::weak_ptr<Client> weak = this->shared_from_this();
  thread_->post(
      [weak] {
        if (auto self = weak.lock()) self->connect();
      },
      delay);
}

// On the callback thread: the first registered front that is up takes the
// connection, as a real API connects to the first front that answers.
template <class Spi>
void Client<Spi>::connect() {
  if (released_) return;
  std::vector<std::string> fronts;
  {
    std::lock_guard lock(mu_);
    // A leftover attempt finds the link in place and does nothing.
    if (link_.exchange) return;
    fronts = fronts_;
  }
  auto self = this->shared_from_this();
  for (const auto& address : fronts) {
    auto front = find_front(address);
    if (!front) continue;
    auto exchange = front->exchange();
    if (!exchange) continue;
    int session = exchange->attach(front, self);
    // Session 0 means no connection was made, so the next front gets its turn.
    if (session == 0) continue;
    Spi* spi = nullptr;
    bool gone;
    {
      std::lock_guard lock(mu_);
      // Dropped between the attach and here: the drop has told the Spi and
      // scheduled the next attempt already.
      if (lost_session_ == session) return;
      // Released meanwhile: release() found no link to end, so end it here.
      gone = released_;
      if (!gone) {
        link_ = {exchange, front, session};
        spi = spi_;
      }
    }
    if (gone) {
      exchange->detach(session);
      return;
    }
    if (spi) spi->OnFrontConnected();
    return;
  }
  Spi* spi;
  {
    std::lock_guard lock(mu_);
    spi = spi_;
  }
  // A round without any front is reported as a disconnect, even if no connection ever stood.
  if (spi) spi->OnFrontDisconnected(kReasonNetworkReadFailed);
  schedule_connect(core::settings().ctp_reconnect_interval);
}

// The template bodies live in this source file, so both Spi kinds must be instantiated here for
// other files to link.
template class Client<CThostFtdcTraderSpi>;
template class Client<CThostFtdcMdSpi>;

}  // namespace velmora::ctp::paper
