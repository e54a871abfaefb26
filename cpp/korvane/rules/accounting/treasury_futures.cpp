/*
 * Takes the leading run of letters of an id as its product and compares it whole, case included,
 * with a fixed list once the exchange has matched.
 */
#include "korvane/rules/accounting/treasury_futures.h"

#include <array>
#include <string_view>

namespace velmora::korvane::trader::accounting {

std::string product_prefix(const std::string& InstrumentID) {
  std::size_t n = 0;
  // An id that is empty or begins with a digit gives an empty prefix, which matches no product.
  while (n < InstrumentID.size() && ((InstrumentID[n] >= 'A' && InstrumentID[n] <= 'Z') ||
                                     (InstrumentID[n] >= 'a' && InstrumentID[n] <= 'z')))
    ++n;
  return InstrumentID.substr(0, n);
}

bool is_treasury_future(const std::string& ExchangeID, const std::string& InstrumentID) {
  if (ExchangeID != "CFFEX") return false;
  constexpr std::array<std::string_view, 4> kProducts{"T", "TF", "TS", "TL"};
  const std::string product = product_prefix(InstrumentID);
  for (std::string_view p : kProducts)
    if (product == p) return true;
  return false;
}

}  // namespace velmora::korvane::trader::accounting
