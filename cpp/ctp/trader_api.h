// The CTP trader API: the object a session drives. Its only implementation is
// the paper exchange's client (ctp/paper). The caller owns the object: Release
// disconnects it and stops its callback thread, the destructor frees it.
//
// Request calls return 0 when the request went out, -1 when there is no
// connection, -2 when too many requests wait for an answer and -3 when the
// per-second limit is exceeded; the answer comes later through the Spi.
#pragma once

#include "ctp/constants.h"
#include "ctp/trader_spi.h"

namespace velmora::ctp {

class CThostFtdcTraderApi {
 public:
  // flowpath: folder of the API's flow files; production mode selects the
  // production (true) or test (false) system. Both are kept, not used, by
  // the paper exchange.
  static CThostFtdcTraderApi* CreateFtdcTraderApi(const char* pszFlowPath = "",
                                                  bool bIsProductionMode = true);
  static const char* GetApiVersion();

  virtual ~CThostFtdcTraderApi() = default;
  // Disconnects and stops the callback thread; no callback comes afterwards.
  // Safe to call more than once, and from inside a callback.
  virtual void Release() = 0;
  // Connects to the registered fronts on the API's own thread; returns at once.
  virtual void Init() = 0;
  // Waits until the API is released; returns 0. Returns at once after Release.
  virtual int Join() = 0;
  virtual const char* GetTradingDay() = 0;
  // Fills the connected front's address and limits; returns 0, -1 when not connected.
  virtual int GetFrontInfo(CThostFtdcFrontInfoField* pFrontInfo) = 0;
  virtual void RegisterFront(const char* pszFrontAddress) = 0;
  virtual void RegisterSpi(CThostFtdcTraderSpi* pSpi) = 0;
  virtual void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;
  virtual void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;

#define VELMORA_DECLARE_REQ(name, Rec, arg) virtual int name(Rec* arg, int nRequestID) = 0;
  VELMORA_CTP_TRADER_REQ(VELMORA_DECLARE_REQ)
#undef VELMORA_DECLARE_REQ
};

}  // namespace velmora::ctp
