#include "korvane/kernel/session_args.h"

#include <nanobind/nanobind.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/text.h"
#include "korvane/kernel/foundation_use.h"

namespace velmora::korvane::kernel {

namespace {

constexpr const char* kDefaultAppID = "VLMR_vmtrd_1.1";

}  // namespace

std::string app_id(const SessionArgs& a) { return a.AppID.empty() ? kDefaultAppID : a.AppID; }

std::vector<std::string> front_candidates(const SessionArgs& a,
                                          std::vector<std::string> BrokerPreset::*fronts) {
  if (!a.FrontAddr.empty()) return a.FrontAddr;
  if (!a.preset) throw nanobind::key_error(a.BrokerID.c_str());
  return (*a.preset).*fronts;
}

Fronts fastest_fronts(const std::vector<std::string>& candidates, const char* name,
                      const char* what) {
  for (const std::string& addr : candidates) {
    try {
      front_address(addr);
    } catch (const std::invalid_argument&) {
      throw nanobind::value_error((std::string(name) +
                                   " holds an address not of the form \"tcp://host:port\" "
                                   "(port a number), such as \"tcp://127.0.0.1:17001\": '" +
                                   addr + "'")
                                      .c_str());
    }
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
  f.lat = ranked.front().second;
  return f;
}

}  // namespace velmora::korvane::kernel
