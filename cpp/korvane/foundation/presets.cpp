#include "korvane/foundation/presets.h"

namespace velmora::korvane::foundation {

namespace {

// Hosts of the brokers' main trading systems, in the brokers' own order.
constexpr std::array<std::string_view, 16> kFirstBrokerHosts{
    "203.0.113.1",  "203.0.113.2",  "203.0.113.3",  "203.0.113.4",  "203.0.113.5",  "203.0.113.6",
    "203.0.113.7",  "203.0.113.8",  "203.0.113.9",  "203.0.113.10", "203.0.113.11", "203.0.113.12",
    "203.0.113.13", "203.0.113.14", "203.0.113.15", "203.0.113.16",
};
constexpr std::array<std::string_view, 8> kSecondBrokerHosts{
    "198.51.100.101", "198.51.100.102", "198.51.100.103", "198.51.100.104",
    "198.51.100.105", "198.51.100.106", "198.51.100.107", "198.51.100.108",
};

template <std::size_t N>
std::vector<std::string> fronts(const std::array<std::string_view, N>& hosts, int port,
                                std::size_t count = N) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count && i < N; ++i) out.push_back(front_address(hosts[i], port));
  return out;
}

std::vector<BrokerPreset> build() {
  std::vector<BrokerPreset> presets;
  // The first broker's simulation system has one front of each kind.
  presets.push_back({"A甲期货_仿真",
                     "1010",
                     "0000000000000001",
                     {"tcp://192.0.2.1:33205"},
                     {"tcp://192.0.2.1:33213"}});
  presets.push_back({"A甲期货_主席", "1011", "0000000000000002", fronts(kFirstBrokerHosts, 42205),
                     fronts(kFirstBrokerHosts, 42213)});
  // The second broker serves market data from all but its last host.
  presets.push_back({"B乙期货_主席", "2020", "0000000000000003", fronts(kSecondBrokerHosts, 41207),
                     fronts(kSecondBrokerHosts, 41215, 7)});
  return presets;
}

}  // namespace

std::string front_address(std::string_view host, int port) {
  return "tcp://" + std::string(host) + ":" + std::to_string(port);
}

const std::vector<BrokerPreset>& BrokerID_Account() {
  static const std::vector<BrokerPreset> presets = build();
  return presets;
}

}  // namespace velmora::korvane::foundation
