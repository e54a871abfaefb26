// Front probing: orders a broker's candidate fronts by measured TCP connect
// time, fastest first, and drops the ones that do not answer, so a session
// registers only reachable fronts and tries the quickest one first.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings.h"

namespace velmora::korvane::foundation {

// A front ranked by its connect time in milliseconds.
using RankedFront = std::pair<std::string, double>;

// "tcp://host:port" or "host:port" -> (host, port). Throws std::invalid_argument
// (ValueError) for an address without a port or with a port that is not an integer.
std::pair<std::string, long long> parse_addr(std::string_view addr);

// One probe: resolves host, connects with timeout_sec as the connect time-out
// and closes at once. Returns the elapsed time in milliseconds, or +infinity
// when the front could not be reached. Never throws.
double measure_latency(const std::string& host, long long port, double timeout_sec);

// Probes the fronts in batches of max_workers parallel probes and returns the
// reachable ones ordered by their own connect time (ties keep input order).
// An address listed twice keeps its first place with the time of its last probe.
// Throws std::runtime_error when no front answers, std::invalid_argument for a
// malformed address. Blocks the calling thread; touches no Python object.
std::vector<RankedFront> select_fastest_front(
    const std::vector<std::string>& front_addresses,
    double timeout = velmora::core::settings().front_probe_timeout, int max_workers = 10);

// The message of the failure when no front answers.
inline constexpr std::string_view kNoFrontReachable =
    "所有前置地址均无法连接，请检查网络或地址有效性。";

}  // namespace velmora::korvane::foundation
