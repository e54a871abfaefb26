// The CTP market-data API. Its only implementation is the paper exchange's
// market-data client (ctp/paper). Ownership, Release and Join as for the
// trader API (ctp/trader_api.h).
#pragma once

#include "ctp/md_spi.h"

namespace velmora::ctp {

class CThostFtdcMdApi {
 public:
  // udp and multicast select the transport of a real front; the paper
  // exchange keeps them and uses its in-process one.
  static CThostFtdcMdApi* CreateFtdcMdApi(const char* pszFlowPath = "", bool bIsUsingUdp = false,
                                          bool bIsMulticast = false,
                                          bool bIsProductionMode = true);
  static const char* GetApiVersion();

  virtual ~CThostFtdcMdApi() = default;
  virtual void Release() = 0;
  virtual void Init() = 0;
  virtual int Join() = 0;
  virtual const char* GetTradingDay() = 0;
  virtual void RegisterFront(const char* pszFrontAddress) = 0;
  virtual void RegisterSpi(CThostFtdcMdSpi* pSpi) = 0;
  virtual int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) = 0;
  // Both send one request for all the ids; answers come one per instrument.
  virtual int SubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;
  virtual int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;
};

}  // namespace velmora::ctp
