// Connection presets: the public CTP simulation environments and the brokers
// whose fronts a session can use by naming the preset instead of giving the
// broker id, auth code and front list itself.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::korvane::foundation {

// One simulation environment; every environment shares the broker id, auth
// code and AppID below, only the fronts differ.
struct SimEnv {
  std::string_view key;
  std::string_view host;
  int td_port;
  int md_port;
};

inline constexpr std::string_view kSimBrokerID = "9999";
inline constexpr std::string_view kSimAuthCode = "0000000000000000";
inline constexpr std::string_view kSimAppID = "simnow_client_test";

inline constexpr std::array<SimEnv, 4> envs{{
    {"7x24", "198.51.100.10", 10130, 10131},
    {"电信1", "198.51.100.10", 10201, 10211},
    {"电信2", "198.51.100.10", 10202, 10212},
    {"移动", "198.51.100.20", 10203, 10213},
}};

struct BrokerPreset {
  std::string key;  // display key: letter, broker name, "_", system
  std::string BrokerID;
  std::string AuthCode;
  std::vector<std::string> TradeFrontAddr;
  std::vector<std::string> MdFrontAddr;
};

// The shipped broker presets in display order, front lists built from the
// systems' host lists. They only fill the module's table `BrokerID_Account` at
// the load; a session reads that table, with the user's additions and edits.
const std::vector<BrokerPreset>& BrokerID_Account();

// "tcp://host:port"
std::string front_address(std::string_view host, int port);

}  // namespace velmora::korvane::foundation
