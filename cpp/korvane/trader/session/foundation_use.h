// What the session takes from the module foundation: the dated log, the
// disconnect reasons, the broker presets and the front probe.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::korvane::trader {

// Appends text to today's log in folder (and prints it when print is true).
void write_log(const std::string& text, const std::string& folder, bool print = true);

// The table's text for a disconnect reason code, if it has one.
std::optional<std::string> disconnect_reason(int nReason);

struct BrokerPreset {
  std::string BrokerID;
  std::string AuthCode;
  std::vector<std::string> TradeFrontAddr;
};
std::optional<BrokerPreset> broker_preset(const std::string& key);

// Reachable fronts with their connect time in ms, fastest first. Throws
// std::runtime_error when none answers.
std::vector<std::pair<std::string, double>> probe_fronts(const std::vector<std::string>& fronts);

// The folder that holds the module's own file (empty when unknown).
std::string module_folder();

}  // namespace velmora::korvane::trader
