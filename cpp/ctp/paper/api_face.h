// What the trader and the market-data API objects share: the calls that set
// up, start and stop the paper exchange's client.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/export.h"
#include "ctp/paper/client.h"

namespace velmora::ctp {
class CThostFtdcTraderApi;
}

namespace velmora::ctp::paper {

// The set-up calls made on a trader API object of the paper exchange (ApiFace::setup_calls);
// empty for any other object.
VELMORA_API std::vector<std::string> setup_calls(const CThostFtdcTraderApi& api);

template <class Api, class Spi>
class ApiFace : public Api {
 public:
  explicit ApiFace(const char* thread_name)
      : client_(std::make_shared<Client<Spi>>(thread_name)) {}
  ~ApiFace() override { client_->release(); }

  void Release() override { client_->release(); }
  void Init() override {
    note("Init");
    client_->init();
  }
  int Join() override {
    client_->join();
    return 0;
  }
  // The text stays valid until the calling thread asks again: two threads asking at once
  // (a strategy and the session's workers) each read their own copy.
  const char* GetTradingDay() override {
    thread_local std::string day;
    day = client_->trading_day();
    return day.c_str();
  }
  void RegisterFront(const char* pszFrontAddress) override {
    std::string address = pszFrontAddress ? pszFrontAddress : "";
    note("RegisterFront(" + address + ")");
    client_->register_front(address);
  }
  void RegisterSpi(Spi* pSpi) override {
    note("RegisterSpi");
    client_->register_spi(pSpi);
  }

  // The set-up calls made on this object so far, in order, e.g. "RegisterFront(tcp://...)",
  // "RegisterSpi", "SubscribePrivateTopic(2)", "Init": what a test reads back.
  std::vector<std::string> setup_calls() const {
    std::lock_guard lock(calls_mu_);
    return calls_;
  }

 protected:
  // The connection a request goes out on; none once released.
  typename Client<Spi>::Link live_link() {
    if (client_->released()) return {};
    return client_->link();
  }

  std::shared_ptr<Client<Spi>> client_;

  void note(std::string call) {
    std::lock_guard lock(calls_mu_);
    calls_.push_back(std::move(call));
  }

 private:
  mutable std::mutex calls_mu_;
  std::vector<std::string> calls_;
};

}  // namespace velmora::ctp::paper
