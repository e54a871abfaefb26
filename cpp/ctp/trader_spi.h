// The CTP trader callback interface. Every callback has an empty default, so a
// session overrides only what it handles.
#pragma once

namespace velmora::ctp {

class CThostFtdcTraderSpi {
 public:
  virtual ~CThostFtdcTraderSpi() = default;
  virtual void OnFrontConnected() {}
  virtual void OnFrontDisconnected(int nReason) { (void)nReason; }
  virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }
};

}  // namespace velmora::ctp
