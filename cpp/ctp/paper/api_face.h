// What the trader and the market-data API objects share: the calls that set
// up, start and stop the paper exchange's client.
#pragma once

#include <memory>
#include <string>

#include "ctp/paper/client.h"

namespace velmora::ctp::paper {

template <class Api, class Spi>
class ApiFace : public Api {
 public:
  explicit ApiFace(const char* thread_name)
      : client_(std::make_shared<Client<Spi>>(thread_name)) {}
  ~ApiFace() override { client_->release(); }

  void Release() override { client_->release(); }
  void Init() override { client_->init(); }
  int Join() override {
    client_->join();
    return 0;
  }
  const char* GetTradingDay() override {
    trading_day_ = client_->trading_day();
    return trading_day_.c_str();
  }
  void RegisterFront(const char* pszFrontAddress) override {
    client_->register_front(pszFrontAddress ? pszFrontAddress : "");
  }
  void RegisterSpi(Spi* pSpi) override { client_->register_spi(pSpi); }

 protected:
  // The connection a request goes out on; none once released.
  typename Client<Spi>::Link live_link() {
    if (client_->released()) return {};
    return client_->link();
  }

  std::shared_ptr<Client<Spi>> client_;

 private:
  std::string trading_day_;
};

}  // namespace velmora::ctp::paper
