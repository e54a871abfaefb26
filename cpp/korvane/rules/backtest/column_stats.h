// The mean and the largest value of a float column of the report table, as the table library
// (polars) computes them, so that the figures of a report read the same to the last digit as
// the frame's own: a column's sum is a pairwise sum over blocks of 128 values, each block summed
// in 16 lanes, the leading remainder summed in order.
#pragma once

#include <optional>
#include <span>

namespace velmora::korvane::backtest {

// The column's sum as polars adds it up; 0.0 for no value.
double column_sum(std::span<const double> values);
// The sum over the count; a NaN makes the mean NaN. None when there is no value.
std::optional<double> column_mean(std::span<const double> values);
// The largest value; NaN only when every value is NaN. None when there is no value.
std::optional<double> column_max(std::span<const double> values);

}  // namespace velmora::korvane::backtest
