// Arithmetic that must agree with Python's, digit for digit: commissions and
// report figures are rounded and summed the way the interpreter does it.
#pragma once

#include <span>

namespace velmora::core {

// round(x, ndigits): the exact value of x rounded to ndigits decimals (negative:
// to tens, hundreds, ...), an exact tie to the even digit; nan and inf stay.
// Throws std::overflow_error when the result does not fit a double.
double py_round(double x, int ndigits);
// round(x) to an integer, half to even. Throws std::domain_error for NaN and
// std::overflow_error for an infinity or a result beyond long long.
long long py_round_int(double x);
// sum() of floats as Python 3.12+ computes it: Neumaier's compensated sum
// starting from the integer 0 (so an empty sum is 0.0 and -0.0 sums to 0.0).
double py_sum(std::span<const double> values);

}  // namespace velmora::core
