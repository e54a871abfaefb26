#include "core/pymath.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace velmora::core {

namespace {

// Past these, every double rounds to itself (more decimals than any double
// holds) or to a signed zero (a unit larger than any double).
constexpr int kNdigitsMax = static_cast<int>((DBL_MANT_DIG - DBL_MIN_EXP) * 0.30103);
constexpr int kNdigitsMin = -static_cast<int>((DBL_MAX_EXP + 1) * 0.30103);

double checked(double r) {
  if (std::isinf(r)) throw std::overflow_error("rounded value too large to represent");
  return r;
}

// Rounds to a multiple of 10^k (k >= 1), half to even, on the exact value.
double round_to_tens(double x, int k) {
  double ipart = std::trunc(x);
  bool frac = x != ipart;  // something below the unit digit
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", std::fabs(ipart));  // exact: ipart is an integer
  std::string digits(buf);
  std::size_t len = digits.size();
  std::string head = len > static_cast<std::size_t>(k) ? digits.substr(0, len - k) : "0";
  std::string tail = len > static_cast<std::size_t>(k) ? digits.substr(len - k)
                                                       : std::string(k - len, '0') + digits;
  // Compare the dropped part with one half unit: "5" followed by k-1 zeros.
  std::string half(k, '0');
  half[0] = '5';
  int cmp = tail.compare(half);
  bool up = cmp > 0 || (cmp == 0 && (frac || (head.back() - '0') % 2 == 1));
  if (up) {
    int i = static_cast<int>(head.size()) - 1;
    while (i >= 0 && head[i] == '9') head[i--] = '0';
    if (i < 0) {
      head.insert(head.begin(), '1');
    } else {
      ++head[i];
    }
  }
  std::snprintf(buf, sizeof buf, "%s%se%d", std::signbit(x) ? "-" : "", head.c_str(), k);
  return checked(std::strtod(buf, nullptr));
}

}  // namespace

double py_round(double x, int ndigits) {
  if (!std::isfinite(x)) return x;
  if (ndigits > kNdigitsMax) return x;
  if (ndigits < kNdigitsMin) return 0.0 * x;
  if (ndigits < 0) return round_to_tens(x, -ndigits);
  // glibc prints the exact binary value rounded in the current (nearest,
  // ties to even) mode; reading it back gives the nearest double.
  char buf[DBL_MAX_10_EXP + kNdigitsMax + 8];
  std::snprintf(buf, sizeof buf, "%.*f", ndigits, x);
  return checked(std::strtod(buf, nullptr));
}

long long py_round_int(double x) {
  if (std::isnan(x)) throw std::domain_error("cannot convert float NaN to integer");
  if (std::isinf(x)) throw std::overflow_error("cannot convert float infinity to integer");
  double r = std::round(x);
  if (std::fabs(x - r) == 0.5) r = 2.0 * std::round(x / 2.0);
  // 2^63 is the first double beyond long long.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) {
    throw std::overflow_error("rounded value too large for an integer");
  }
  return static_cast<long long>(r);
}

double py_sum(std::span<const double> values) {
  // The total starts as the integer 0; the first float makes it 0 + x.
  double total = 0.0;
  double c = 0.0;
  bool first = true;
  for (double x : values) {
    if (first) {
      total = 0.0 + x;
      first = false;
      continue;
    }
    double t = total + x;
    if (std::fabs(total) >= std::fabs(x)) {
      c += (total - t) + x;
    } else {
      c += (x - t) + total;
    }
    total = t;
  }
  // Adding the compensation must not turn an infinite or overflowed total into
  // NaN, nor a negative zero into a positive one.
  if (c != 0.0 && std::isfinite(c)) total += c;
  return total;
}

}  // namespace velmora::core
