// The CTP trader callback interface. Every callback has an empty default, so a
// session overrides only what it handles. Records are handed over by pointer
// and live only for the call; a pointer may be null (an empty answer, or no
// response info).
#pragma once

#include "ctp/trader_calls.h"

namespace velmora::ctp {

class CThostFtdcTraderSpi {
 public:
  virtual ~CThostFtdcTraderSpi() = default;
  virtual void OnFrontConnected() {}
  virtual void OnFrontDisconnected(int nReason) { (void)nReason; }
  virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }
  virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }

#define VELMORA_DECLARE_RSP(name, Rec, arg) \
  virtual void name(Rec*, CThostFtdcRspInfoField*, int, bool) {}
  VELMORA_CTP_TRADER_RSP(VELMORA_DECLARE_RSP)
#undef VELMORA_DECLARE_RSP
#define VELMORA_DECLARE_RTN(name, Rec, arg) \
  virtual void name(Rec*) {}
  VELMORA_CTP_TRADER_RTN(VELMORA_DECLARE_RTN)
#undef VELMORA_DECLARE_RTN
#define VELMORA_DECLARE_ERRRTN(name, Rec, arg) \
  virtual void name(Rec*, CThostFtdcRspInfoField*) {}
  VELMORA_CTP_TRADER_ERRRTN(VELMORA_DECLARE_ERRRTN)
#undef VELMORA_DECLARE_ERRRTN
};

}  // namespace velmora::ctp
