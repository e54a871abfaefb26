// The CTP market-data callback interface. Every callback has an empty default.
#pragma once

namespace velmora::ctp {

class CThostFtdcMdSpi {
 public:
  virtual ~CThostFtdcMdSpi() = default;
  virtual void OnFrontConnected() {}
  virtual void OnFrontDisconnected(int nReason) { (void)nReason; }
  virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }
};

}  // namespace velmora::ctp
