// The trader API object: a thin face over the paper exchange's client.
#include "ctp/trader_api.h"

#include <string>
#include <vector>

#include "ctp/paper/api_face.h"
#include "ctp/paper/api_version.h"
#include "ctp/paper/exchange.h"

namespace velmora::ctp {

namespace {

// Resolves the live exchange link on each request and hands the exchange the session with the
// caller's record, so no link is held between calls. Without an exchange a request returns -1 at
// once. Topic subscriptions stay on this side: they are noted, and the private one also sets the
// client's resume type. The factory creates the object, and setup_calls reads the calls back from
// it.
class PaperTraderApi final : public paper::ApiFace<CThostFtdcTraderApi, CThostFtdcTraderSpi> {
 public:
  PaperTraderApi() : ApiFace("ctp-trader") {}

  int GetFrontInfo(CThostFtdcFrontInfoField* pFrontInfo) override {
    auto link = live_link();
    // The out-record is dereferenced below, so a null pointer gets the same -1 as a missing
    // exchange.
    if (!link.exchange || !pFrontInfo) return -1;
    return link.exchange->front_info(link.session, *pFrontInfo) ? 0 : -1;
  }
  void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) override {
    note("SubscribePrivateTopic(" + std::to_string(static_cast<int>(nResumeType)) + ")");
    client_->private_topic = nResumeType;
  }
  // The paper exchange publishes nothing on the public flow.
  void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) override {
    note("SubscribePublicTopic(" + std::to_string(static_cast<int>(nResumeType)) + ")");
  }

// The exchange takes a record rather than a pointer, so a null argument is sent as a
// value-initialised one.
#define VELMORA_FORWARD_REQ(name, Rec, arg)                                   \
  int name(Rec* arg, int nRequestID) override {                               \
    auto link = live_link();                                                  \
    if (!link.exchange) return -1;                                            \
    Rec empty{};                                                              \
    return link.exchange->name(link.session, arg ? *arg : empty, nRequestID); \
  }
  VELMORA_CTP_TRADER_REQ(VELMORA_FORWARD_REQ)
#undef VELMORA_FORWARD_REQ
};

}  // namespace

CThostFtdcTraderApi* CThostFtdcTraderApi::CreateFtdcTraderApi(const char* pszFlowPath,
                                                              bool bIsProductionMode) {
  (void)pszFlowPath, (void)bIsProductionMode;
  return new PaperTraderApi();
}

const char* CThostFtdcTraderApi::GetApiVersion() { return paper::kApiVersion; }

std::vector<std::string> paper::setup_calls(const CThostFtdcTraderApi& api) {
  const auto* face = dynamic_cast<const PaperTraderApi*>(&api);
  // The pointer form of dynamic_cast gives null for another implementation of the API, which then
  // yields an empty list instead of an exception.
  return face ? face->setup_calls() : std::vector<std::string>{};
}

}  // namespace velmora::ctp
