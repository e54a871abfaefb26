// The trader API object: a thin face over the paper exchange's client.
#include "ctp/trader_api.h"

#include <memory>
#include <string>

#include "ctp/paper/api_version.h"
#include "ctp/paper/exchange.h"

namespace velmora::ctp {

namespace {

// Holds no connection state of its own: calls go to the shared client, and requests go on to the
// exchange its link names.
class PaperTraderApi final : public CThostFtdcTraderApi {
 public:
  PaperTraderApi() : client_(std::make_shared<paper::TraderClient>("ctp-trader")) {}
  // Released explicitly, because dropping this shared_ptr would not end a client that others still
  // hold.
  ~PaperTraderApi() override { client_->release(); }

  void Release() override { client_->release(); }
  void Init() override { client_->init(); }
  int Join() override {
    client_->join();
    return 0;
  }
  const char* GetTradingDay() override {
    // Kept in a member so the returned pointer outlives the call; the next call overwrites the
    // text.
    trading_day_ = client_->trading_day();
    return trading_day_.c_str();
  }
  int GetFrontInfo(CThostFtdcFrontInfoField* pFrontInfo) override {
    auto link = client_->link();
    // No exchange in the link means not connected.
    if (!link.exchange || !pFrontInfo) return -1;
    return link.exchange->front_info(link.session, *pFrontInfo) ? 0 : -1;
  }
  void RegisterFront(const char* pszFrontAddress) override {
    client_->register_front(pszFrontAddress ? pszFrontAddress : "");
  }
  void RegisterSpi(CThostFtdcTraderSpi* pSpi) override { client_->register_spi(pSpi); }
  void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) override {
    client_->private_topic = nResumeType;
  }
  void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) override {
    public_topic_ = nResumeType;
  }

// Stamps out one override per request. A released client or a missing link gives -1; otherwise the
// exchange's result is returned as it is. The link is fetched once, so the test and the call use
// the same one. A null argument becomes an empty record, so the exchange always gets a valid
// reference. Each listed name must also exist as a method of the exchange.
#define VELMORA_FORWARD_REQ(name, Rec, arg)                        \
  int name(Rec* arg, int nRequestID) override {                    \
    if (client_->released()) return -1;                            \
    auto link = client_->link();                                   \
    if (!link.exchange) return -1;                                 \
    Rec empty{};                                                   \
    return link.exchange->name(link.session, arg ? *arg : empty, nRequestID); \
  }
  VELMORA_CTP_TRADER_REQ(VELMORA_FORWARD_REQ)
#undef VELMORA_FORWARD_REQ

 private:
  std::shared_ptr<paper::TraderClient> client_;
  std::string trading_day_;
  THOST_TE_RESUME_TYPE public_topic_ = THOST_TERT_RESUME;
};

}  // namespace

CThostFtdcTraderApi* CThostFtdcTraderApi::CreateFtdcTraderApi(const char* pszFlowPath,
                                                              bool bIsProductionMode) {
  (void)pszFlowPath, (void)bIsProductionMode;
  return new PaperTraderApi();
}

const char* CThostFtdcTraderApi::GetApiVersion() { return paper::kApiVersion; }

}  // namespace velmora::ctp
