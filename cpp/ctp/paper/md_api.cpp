// The market-data API object: a thin face over the paper exchange's client.
#include "ctp/md_api.h"

#include <string>
#include <vector>

#include "ctp/paper/api_face.h"
#include "ctp/paper/api_version.h"
#include "ctp/paper/exchange.h"

namespace velmora::ctp {

namespace {

class PaperMdApi final : public paper::ApiFace<CThostFtdcMdApi, CThostFtdcMdSpi> {
 public:
  PaperMdApi() : ApiFace("ctp-md") {}

  int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) override {
    // Each request fetches the link anew and returns -1 when it has no exchange, so such a call
    // fails at once and no request is passed on.
    auto link = live_link();
    if (!link.exchange) return -1;
    // A null request is passed on as one with empty fields, so the exchange decides the answer and
    // nothing is dereferenced here.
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
  // Copies the C strings, so the caller's array is not needed after the call. A null array or a
  // count of 0 or less gives an empty list, and null entries are skipped.
  static std::vector<std::string> ids(char* p[], int n) {
    std::vector<std::string> out;
    for (int i = 0; p && i < n; ++i)
      if (p[i]) out.emplace_back(p[i]);
    return out;
  }
};

}  // namespace

CThostFtdcMdApi* CThostFtdcMdApi::CreateFtdcMdApi(const char* pszFlowPath, bool bIsUsingUdp,
                                                  bool bIsMulticast, bool bIsProductionMode) {
  (void)pszFlowPath, (void)bIsUsingUdp, (void)bIsMulticast, (void)bIsProductionMode;
  // The four arguments have no effect on the object made here.
  return new PaperMdApi();
}

const char* CThostFtdcMdApi::GetApiVersion() { return paper::kApiVersion; }

}  // namespace velmora::ctp
