// The market-data API object: a thin face over the paper exchange's client.
#include "ctp/md_api.h"

#include <memory>
#include <string>
#include <vector>

#include "ctp/paper/api_version.h"
#include "ctp/paper/exchange.h"

namespace velmora::ctp {

namespace {

// Forwards each call to the shared client. Release and the destructor both end the client, and the
// second release does nothing, so either order works; Release does not free this object, which
// stays its owner's to delete.
class PaperMdApi final : public CThostFtdcMdApi {
 public:
  PaperMdApi() : client_(std::make_shared<paper::MdClient>("ctp-md")) {}
  ~PaperMdApi() override { client_->release(); }

  void Release() override { client_->release(); }
  void Init() override { client_->init(); }
  int Join() override {
    client_->join();
    return 0;
  }
  const char* GetTradingDay() override {
    // The member keeps the text alive after the call returns; the next call on this object
    // replaces it.
    trading_day_ = client_->trading_day();
    return trading_day_.c_str();
  }
  void RegisterFront(const char* pszFrontAddress) override {
    client_->register_front(pszFrontAddress ? pszFrontAddress : "");
  }
  void RegisterSpi(CThostFtdcMdSpi* pSpi) override { client_->register_spi(pSpi); }
  int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) override {
    auto link = live_link();
    // -1 means nothing was sent: the client is released or not connected at the moment.
    if (!link.exchange) return -1;
    // A null request still goes out, as a zeroed record.
    CThostFtdcReqUserLoginField empty{};
    return link.exchange->MdReqUserLogin(
        link.session, pReqUserLoginField ? *pReqUserLoginField : empty, nRequestID);
  }
  int SubscribeMarketData(char* ppInstrumentID[], int nCount) override {
    auto link = live_link();
    if (!link.exchange) return -1;
    return link.exchange->SubscribeMarketData(link.session, ids(ppInstrumentID, nCount));
  }
  int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) override {
    auto link = live_link();
    if (!link.exchange) return -1;
    return link.exchange->UnSubscribeMarketData(link.session, ids(ppInstrumentID, nCount));
  }

 private:
  // A copy of the link, empty before the connection stands and after release, so callers test its
  // exchange before each request.
  paper::MdClient::Link live_link() {
    if (client_->released()) return {};
    return client_->link();
  }
  // A null array or a count of zero or less gives an empty list, and null entries are skipped:
  // {"a", null, "b"} with a count of 3 gives two ids.
  static std::vector<std::string> ids(char* p[], int n) {
    std::vector<std::string> out;
    for (int i = 0; p && i < n; ++i)
      if (p[i]) out.emplace_back(p[i]);
    return out;
  }

  std::shared_ptr<paper::MdClient> client_;
  std::string trading_day_;
};

}  // namespace

CThostFtdcMdApi* CThostFtdcMdApi::CreateFtdcMdApi(const char* pszFlowPath, bool bIsUsingUdp,
                                                  bool bIsMulticast, bool bIsProductionMode) {
  (void)pszFlowPath, (void)bIsUsingUdp, (void)bIsMulticast, (void)bIsProductionMode;
  return new PaperMdApi();
}

const char* CThostFtdcMdApi::GetApiVersion() { return paper::kApiVersion; }

}  // namespace velmora::ctp
