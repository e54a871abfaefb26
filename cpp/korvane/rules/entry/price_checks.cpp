#include "korvane/rules/entry/price_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/text.h"

namespace velmora::korvane::trader::entry {

namespace {

// A finite decimal as its digits (no leading zeros; "" for zero) and the power of ten of its last
// digit.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal decimal_of(double v) {
  const std::string text = core::repr_float(std::fabs(v));
  Decimal d;
  std::size_t i = 0;
  int frac = 0;
  bool point = false;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    d.digits += text[i];
    if (point) ++frac;
  }
  int exp = i < text.size() ? std::stoi(text.substr(i + 1)) : 0;
  d.exponent = exp - frac;
  d.digits.erase(0, std::min(d.digits.find_first_not_of('0'), d.digits.size()));
  return d;
}

// a >= b for digit texts without leading zeros.
bool not_less(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  return a >= b;
}

}  // namespace

bool is_multiple_of_decimal(double dividend, double divisor) {
  if (std::isnan(dividend) || std::isnan(divisor)) return false;
  if (divisor == 0.0 || std::isinf(dividend))
    throw std::domain_error("invalid operation: remainder of " + core::repr_float(dividend) +
                            " by " + core::repr_float(divisor));
  if (std::isinf(divisor) || dividend == 0.0) return dividend == 0.0;
  Decimal a = decimal_of(dividend), b = decimal_of(divisor);
  // Both on the exponent of the finer one.
  const int e = std::min(a.exponent, b.exponent);
  if (std::fabs(dividend) < std::fabs(divisor)) return false;  // the remainder is the dividend
  a.digits.append(static_cast<std::size_t>(a.exponent - e), '0');
  b.digits.append(static_cast<std::size_t>(b.exponent - e), '0');
  // At most 28 digits of quotient.
  if (not_less(a.digits, b.digits + std::string(28, '0')))
    throw std::domain_error("invalid operation: quotient of " + core::repr_float(dividend) +
                            " by " + core::repr_float(divisor) + " needs more than 28 digits");
  // |dividend| >= |divisor| keeps b within 17 digits (a shortest text has no more), so the
  // running remainder fits in 64 bits.
  unsigned long long m = 0;
  for (char c : b.digits) m = m * 10 + static_cast<unsigned>(c - '0');
  unsigned long long r = 0;
  for (char c : a.digits) r = (r * 10 + static_cast<unsigned>(c - '0')) % m;
  return r == 0;
}

bool usable_limit(double limit) {
  return std::isfinite(limit) && std::fabs(limit) < std::numeric_limits<double>::max();
}

bool within_limit_band(double price, double UpperLimitPrice, double LowerLimitPrice) {
  const bool upper = usable_limit(UpperLimitPrice), lower = usable_limit(LowerLimitPrice);
  if (upper && lower) {
    if (UpperLimitPrice > LowerLimitPrice)
      return LowerLimitPrice <= price && price <= UpperLimitPrice;
    return UpperLimitPrice == LowerLimitPrice && price == UpperLimitPrice;
  }
  // A limit the quote does not carry bounds nothing on its side.
  return (!lower || LowerLimitPrice <= price) && (!upper || price <= UpperLimitPrice);
}

bool within_banding(double price, const ledger::QuoteRecord& q) {
  if (q.BandingLowerPrice == q.BandingUpperPrice) return true;
  if (!(q.BandingLowerPrice < q.BandingUpperPrice)) return false;
  const double lower = usable_limit(q.LowerLimitPrice)
                           ? std::max(q.LowerLimitPrice, q.BandingLowerPrice)
                           : q.BandingLowerPrice;
  const double upper = usable_limit(q.UpperLimitPrice)
                           ? std::min(q.UpperLimitPrice, q.BandingUpperPrice)
                           : q.BandingUpperPrice;
  return lower <= price && price <= upper;
}

bool on_tick(double PriceTick, double price) {
  if (std::isnan(price)) return false;
  if (!(PriceTick > 0.0) || std::isinf(PriceTick)) return false;
  try {
    return is_multiple_of_decimal(price, PriceTick);
  } catch (const std::domain_error&) {
    return false;  // an infinite price, or one no tick count reaches
  }
}

bool check_price(const ledger::QuoteRecord& q, double PriceTick, double price) {
  if (!on_tick(PriceTick, price)) return false;
  if (!(q.LowerLimitPrice <= price && price <= q.UpperLimitPrice)) return false;
  return q.BandingLowerPrice == q.BandingUpperPrice ||
         (q.BandingLowerPrice <= price && price <= q.BandingUpperPrice);
}

bool check_price(const ledger::QuoteRecord& q) {
  if (q.BidPrice1 == q.UpperLimitPrice) return true;
  if (q.AskPrice1 == q.LowerLimitPrice) return true;
  return q.UpperLimitPrice > q.LowerLimitPrice && q.LowerLimitPrice <= q.BidPrice1 &&
         q.BidPrice1 < q.AskPrice1 && q.AskPrice1 <= q.UpperLimitPrice;
}

}  // namespace velmora::korvane::trader::entry
