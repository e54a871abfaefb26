/*
 * Fills the gaps a caller leaves in a session's arguments and ranks the broker's fronts. A value
 * the caller gave wins; an empty one falls back to a built-in constant or to the broker's preset,
 * and a missing preset ends in no_preset. fastest_fronts settles on one list and checks its
 * addresses before it probes, so a malformed one costs no network wait.
 */
#include "korvane/kernel/session_args.h"

#include <nanobind/nanobind.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/front_address.h"
#include "core/text.h"
#include "korvane/kernel/foundation_use.h"

namespace velmora::korvane::kernel {

namespace {

constexpr const char* kDefaultAppID = "VLMR_vmtrd_1.1";

}  // namespace

std::string app_id(const SessionArgs& a) { return a.AppID.empty() ? kDefaultAppID : a.AppID; }

void no_preset(const SessionArgs& a, const char* name) {
  throw nanobind::key_error((std::string(name) + " is empty and BrokerID " +
                             core::repr_str(a.BrokerID) +
                             " is no key of BrokerID_Account, whose preset would give it")
                                .c_str());
}

Fronts fastest_fronts(const SessionArgs& a, std::vector<std::string> BrokerPreset::*fronts,
                      const char* name, const char* what) {
  // Tells the reader of the error which list to correct: the parameter, or for a preset something
  // like BrokerID_Account['9999']['TradeFrontAddr'].
  std::string source = name;
  if (a.FrontAddr.empty()) {
    if (!a.preset) no_preset(a, name);
    source = "BrokerID_Account[" + core::repr_str(a.BrokerID) + "][" + core::repr_str(name) + "]";
  }
  // no_preset does not return, so the preset exists when it is read here. Both choices are const
  // lvalues, so the reference binds to the list inside a without a copy.
  const std::vector<std::string>& candidates =
      a.FrontAddr.empty() ? (*a.preset).*fronts : a.FrontAddr;
  // The probe would take more ("127.0.0.1:17001", "tcp://h: 17001") than the API connects to:
  // such a front would be probed, registered and never logged in to.
  for (const std::string& addr : candidates) {
    if (core::tcp_front(addr)) continue;
    throw nanobind::value_error((source +
                                 " holds an address not of the form \"tcp://host:port\" (host "
                                 "an IPv4 address or a name, port a number from 1 to 65535), "
                                 "such as \"tcp://127.0.0.1:17001\": " +
                                 core::repr_str(addr))
                                    .c_str());
  }
  std::vector<std::pair<std::string, double>> ranked;
  try {
    ranked = probe_fronts(candidates);
  } catch (const std::runtime_error& e) {
    core::py_print(core::now_seconds_str() + " -" + what + "连接失败: " + e.what());
    throw;
  }
  Fronts f;
  for (const auto& [addr, ms] : ranked) f.addresses.push_back(addr);
  // Needs a non-empty ranking, fastest first: front() on an empty vector is undefined.
  f.lat = ranked.front().second;
  return f;
}

}  // namespace velmora::korvane::kernel
