// Arithmetic that must agree with Python's.
#pragma once

#include <span>

namespace velmora::core {

// round(x, ndigits) with Python's semantics (correctly rounded, half to even).
double py_round(double x, int ndigits);
// round(x) to an integer, half to even.
long long py_round_int(double x);
// sum() of floats as Python 3.12+ computes it (compensated summation).
double py_sum(std::span<const double> values);

}  // namespace velmora::core
