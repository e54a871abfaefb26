// The CTP market-data callback interface. Every callback has an empty default.
// Records are handed over by pointer and live only for the call.
#pragma once

#include "ctp/records/all.h"

// Answers: (record*, CThostFtdcRspInfoField*, int nRequestID, bool bIsLast).
#define VELMORA_CTP_MD_RSP(X)                                                 \
  X(OnRspUserLogin, CThostFtdcRspUserLoginField, pRspUserLogin)               \
  X(OnRspSubMarketData, CThostFtdcSpecificInstrumentField, pSpecificInstrument) \
  X(OnRspUnSubMarketData, CThostFtdcSpecificInstrumentField, pSpecificInstrument)

namespace velmora::ctp {

class CThostFtdcMdSpi {
 public:
  virtual ~CThostFtdcMdSpi() = default;
  virtual void OnFrontConnected() {}
  virtual void OnFrontDisconnected(int nReason) { (void)nReason; }
  virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }
  virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
#define VELMORA_DECLARE_RSP(name, Rec, arg) \
  virtual void name(Rec*, CThostFtdcRspInfoField*, int, bool) {}
  VELMORA_CTP_MD_RSP(VELMORA_DECLARE_RSP)
#undef VELMORA_DECLARE_RSP
  virtual void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) {
    (void)pDepthMarketData;
  }
};

}  // namespace velmora::ctp
