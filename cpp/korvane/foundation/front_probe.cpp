#include "korvane/foundation/front_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "core/span.h"

namespace velmora::korvane::foundation {

namespace {

using Clock = core::SteadyClock;
constexpr double kUnreachable = std::numeric_limits<double>::infinity();
// Beyond this a wait is as good as unbounded.
constexpr double kLongestWait = core::kLongestSpan;

std::string_view strip(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The port as the interpreter's int() reads a decimal text: optional sign,
// digits, single underscores between digits. Values beyond long long count
// as an integer too (the connect then fails), so they saturate.
long long parse_port(std::string_view text) {
  const auto bad = [&] {
    return std::invalid_argument("invalid literal for int() with base 10: '" + std::string(text) +
                                 "'");
  };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) throw bad();
  long long value = 0;
  bool prev_digit = false;
  for (char c : s) {
    if (c == '_' && prev_digit) {
      prev_digit = false;
      continue;
    }
    if (c < '0' || c > '9') throw bad();
    prev_digit = true;
    if (value < std::numeric_limits<long long>::max() / 10) value = value * 10 + (c - '0');
  }
  if (!prev_digit) throw bad();
  return negative ? -value : value;
}

// Waits until fd is writable or the deadline passes; the wait is restarted
// after a signal with the time that is left.
bool wait_writable(int fd, double timeout_sec) {
  // A time-out beyond any clock's reach waits as long as it takes.
  const bool forever = timeout_sec >= kLongestWait;
  const auto deadline = Clock::now() + core::span_of(timeout_sec);
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    timespec ts{};
    if (!forever) {
      const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      ts.tv_sec = static_cast<time_t>(ns / 1000000000);
      ts.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    const int r = ppoll(&p, 1, forever ? nullptr : &ts, nullptr);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// One non-blocking connect to one resolved address, closed at once.
bool connect_one(const addrinfo& ai, double timeout_sec) {
  const int fd =
      socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) return false;
  bool ok = false;
  if (connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS && wait_writable(fd, timeout_sec)) {
    int err = 0;
    socklen_t len = sizeof err;
    ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  close(fd);
  return ok;
}

}  // namespace

std::pair<std::string, long long> parse_addr(std::string_view addr) {
  constexpr std::string_view prefix = "tcp://";
  if (addr.substr(0, prefix.size()) == prefix) addr.remove_prefix(prefix.size());
  const auto colon = addr.find(':');
  if (colon == std::string_view::npos) {
    throw std::invalid_argument("not enough values to unpack (expected 2, got 1)");
  }
  return {std::string(strip(addr.substr(0, colon))), parse_port(strip(addr.substr(colon + 1)))};
}

double measure_latency(const std::string& host, long long port, double timeout_sec) {
  const auto start = Clock::now();
  if (port < 0 || port > 65535) return kUnreachable;
  // A connect time-out that is not a number or below zero is refused like any
  // failed connect.
  if (!(timeout_sec >= 0)) return kUnreachable;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return kUnreachable;
  }
  // Like a plain TCP client: each resolved address in turn, each with the full time-out.
  bool ok = false;
  for (const addrinfo* ai = found; ai != nullptr && !ok; ai = ai->ai_next) {
    ok = connect_one(*ai, timeout_sec);
  }
  freeaddrinfo(found);
  if (!ok) return kUnreachable;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<RankedFront> select_fastest_front(const std::vector<std::string>& front_addresses,
                                              double timeout, int max_workers) {
  if (max_workers < 1) throw std::invalid_argument("max_workers must be at least 1");
  // Waiting a little past the connect time-out lets a probe that gave up on
  // time report; a probe still running after that is left behind.
  const double join_timeout = timeout + 0.5;
  std::vector<RankedFront> results;
  std::unordered_map<std::string, std::size_t> place;

  const std::size_t batch = static_cast<std::size_t>(max_workers);
  for (std::size_t first = 0; first < front_addresses.size(); first += batch) {
    const std::size_t last = std::min(first + batch, front_addresses.size());
    std::vector<std::pair<std::future<double>, const std::string*>> probes;
    for (std::size_t i = first; i < last; ++i) {
      const std::string& addr = front_addresses[i];
      auto [host, port] = parse_addr(addr);
      std::promise<double> q;
      probes.emplace_back(q.get_future(), &addr);
      // A detached thread: one that hangs past its time-out is abandoned and
      // never delays the caller beyond the join time-out.
      std::thread([host = std::move(host), port, timeout, q = std::move(q)]() mutable {
        q.set_value(measure_latency(host, port, timeout));
      }).detach();
    }
    for (auto& [fut, addr] : probes) {
      bool done;
      if (join_timeout < kLongestWait) {
        done = fut.wait_for(core::span_of(join_timeout)) == std::future_status::ready;
      } else {
        fut.wait();
        done = true;
      }
      const double ms = done ? fut.get() : kUnreachable;
      auto [it, fresh] = place.try_emplace(*addr, results.size());
      if (fresh) {
        results.emplace_back(*addr, ms);
      } else {
        results[it->second].second = ms;
      }
    }
  }

  std::erase_if(results, [](const RankedFront& r) { return std::isinf(r.second); });
  if (results.empty()) throw std::runtime_error(std::string(kNoFrontReachable));
  std::stable_sort(results.begin(), results.end(),
                   [](const RankedFront& a, const RankedFront& b) { return a.second < b.second; });
  return results;
}

}  // namespace velmora::korvane::foundation
