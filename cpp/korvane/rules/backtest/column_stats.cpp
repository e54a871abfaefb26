/*
 * Adds up a column in a fixed order of floating-point additions, and derives the mean from that
 * sum; the maximum is a separate single pass. column_sum takes the remainder off the front and
 * hands whole blocks to pairwise_sum, which halves them down to single blocks for lane_sum to
 * fold. Regrouping any addition can change the last digits.
 */
#include "korvane/rules/backtest/column_stats.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace velmora::korvane::backtest {

namespace {

constexpr std::size_t kLanes = 16;
constexpr std::size_t kBlock = 128;

// The lanes folded onto themselves, halved down to four, added as (a + c) + (b + d).
double lane_sum(std::array<double, kLanes> v) {
  std::size_t width = kLanes;
  while (width > 4) {
    for (std::size_t j = 0; j < width / 2; ++j) v[j] = v[j] + v[width / 2 + j];
    width /= 2;
  }
  return (v[0] + v[2]) + (v[1] + v[3]);
}

// values.size() is a positive multiple of kBlock.
double pairwise_sum(std::span<const double> values) {
  if (values.size() == kBlock) {
    std::array<double, kLanes> lanes{};
    for (std::size_t at = 0; at < kBlock; at += kLanes)
      for (std::size_t i = 0; i < kLanes; ++i) lanes[i] = lanes[i] + values[at + i];
    return lane_sum(lanes);
  }
  // Rounds the left half down to whole blocks: 384 values are 3 blocks, so the left part gets 128
  // and the right 256.
  const std::size_t left = values.size() / kBlock / 2 * kBlock;
  return pairwise_sum(values.first(left)) + pairwise_sum(values.subspan(left));
}

}  // namespace

double column_sum(std::span<const double> values) {
  const std::size_t rest = values.size() % kBlock;
  const double main = values.size() > rest ? pairwise_sum(values.subspan(rest)) : 0.0;
  // Adding to -0.0 keeps the sign of a leading -0.0, which starting from 0.0 would lose.
  double head = -0.0;
  for (double v : values.first(rest)) head = head + v;
  return main + head;
}

std::optional<double> column_mean(std::span<const double> values) {
  if (values.empty()) return std::nullopt;
  return column_sum(values) / static_cast<double>(values.size());
}

std::optional<double> column_max(std::span<const double> values) {
  if (values.empty()) return std::nullopt;
  std::optional<double> best;
  for (double v : values) {
    if (std::isnan(v)) continue;
    // Of equal values the later one is kept, which shows only between 0.0 and -0.0.
    if (!best || v >= *best) best = v;
  }
  return best ? best : std::optional<double>(std::nan(""));
}

}  // namespace velmora::korvane::backtest
