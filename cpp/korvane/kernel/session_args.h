// What every session class's constructor is given and reads the same way, read into C++ at the
// binding (bindings/korvane/session_args.h): the broker and credentials, the class's own front
// list and the broker's preset, the folders, ProductionMode, and the Python objects the session
// shares with its caller (the request limits, the user's channels), which stay the caller's
// objects. Each class adds its own parameters in a struct of its own that derives from this one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

// What the construction takes from a broker preset of the module's table.
struct BrokerPreset {
  std::string BrokerID;
  std::string AuthCode;
  std::vector<std::string> TradeFrontAddr;
  std::vector<std::string> MdFrontAddr;
};

struct SessionArgs {
  std::string BrokerID;  // text form of what the caller gave
  std::string UserID, Password, AppID, AuthCode;
  std::vector<std::string>
      FrontAddr;  // the class's fronts (trading or market data); empty: the preset's
  // The preset under BrokerID in the module's table as it stood at the call; none when BrokerID
  // is not one of its keys. Of AuthCode and the fronts only what the construction takes from it
  // is read (the caller gave none).
  std::optional<BrokerPreset> preset;
  std::optional<bool> ProductionMode = true;  // none: not exactly a boolean
  std::string s, flowfile;
  linkwell::PyRef FTDmaxsize;  // the limits map, shared, never copied
  linkwell::PyRef Notify, Subscribequeue, quote_queue;
};

// The AppID a session logs in with: the caller's, else the module's own.
std::string app_id(const SessionArgs& a);

// KeyError "<name> is empty and BrokerID '<BrokerID>' is no key of BrokerID_Account, whose preset
// would give it": the caller left name to the broker's preset and there is none.
[[noreturn]] void no_preset(const SessionArgs& a, const char* name);

// The reachable fronts, fastest first, and the fastest one's connect time in ms.
struct Fronts {
  std::vector<std::string> addresses;
  double lat = 0.0;
};
// Probes the class's fronts, the caller's under the parameter name, else those of the broker's
// preset (fronts names the class's list in it; no_preset when there is none). Every address must
// have the form "tcp://host:port" the CTP API connects to (core/front_address.h): ValueError
// naming where it came from and the form, before any probe. When none answers, prints "<now>
// -<what>连接失败: <why>" and throws the probe's std::runtime_error.
Fronts fastest_fronts(const SessionArgs& a, std::vector<std::string> BrokerPreset::*fronts,
                      const char* name, const char* what);

}  // namespace velmora::korvane::kernel
